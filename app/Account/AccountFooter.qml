import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Kelvara.DesignSystem
import Kelvara.Account

// The account block at the bottom of the sidebar. Signed in: the e-mail (to the Account tab),
// the gear (to the settings), the balance and "+ Add" (to the Credits tab). Signed out: one
// "Sign in" button. Every request leaves as an app-wide notification.
ColumnLayout {
    id: footer

    property alias entitlement: footerModel.entitlement
    property alias isSignedIn: footerModel.isSignedIn
    readonly property alias footerModel: footerModel

    spacing: 12

    AccountFooterModel { id: footerModel }

    // Signed in
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        visible: footerModel.isSignedIn
        spacing: 8
        Text {
            objectName: "footerEmail"
            Layout.fillWidth: true
            text: footerModel.emailLine
            font: DS.font(11.5, Font.Medium)
            color: DS.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
            MouseArea {
                id: emailArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: footerModel.openAccount()
            }
            Basic.ToolTip { visible: emailArea.containsMouse; delay: 600; text: qsTr("Account & Credits") }
        }
        Item {
            objectName: "footerGear"
            implicitWidth: 22
            implicitHeight: 22
            Text {
                anchors.centerIn: parent
                text: "\u2699"
                font: DS.font(12, Font.Medium)
                color: gearArea.containsMouse ? DS.textPrimary : DS.textTertiary
                Behavior on color { ColorAnimation { duration: DS.reduceMotion ? 0 : 160; easing.type: Easing.OutQuad } }
            }
            MouseArea {
                id: gearArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: footerModel.openSettings()
            }
            Basic.ToolTip { visible: gearArea.containsMouse; delay: 600; text: "Settings" }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        visible: footerModel.isSignedIn
        spacing: 8
        Text {
            text: qsTr("Credits")
            font: DS.font(11, Font.Medium)
            color: DS.textSecondary
        }
        Text {
            objectName: "footerBalance"
            text: footerModel.balanceText
            font: DS.monoFont(11, Font.DemiBold)
            color: footerModel.balanceIsZero ? DS.warning : DS.textPrimary
        }
        Item { Layout.fillWidth: true }
        Item {
            objectName: "footerAdd"
            implicitWidth: addLabel.implicitWidth + 18
            implicitHeight: addLabel.implicitHeight + 6
            ContinuousRect {
                anchors.fill: parent
                capsule: true
                fillColor: DS.accentSoft
                borderWidth: 1
                borderColor: DS.accentBorder
            }
            Text {
                id: addLabel
                anchors.centerIn: parent
                text: qsTr("+ Add")
                font: DS.font(11, Font.DemiBold)
                color: DS.accent
            }
            MouseArea {
                id: addArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: footerModel.openCredits()
            }
            Basic.ToolTip { visible: addArea.containsMouse; delay: 600; text: qsTr("Buy credits") }
        }
    }

    // Signed out
    AccentCTAButton {
        objectName: "footerSignIn"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.preferredHeight: 32
        visible: !footerModel.isSignedIn
        text: qsTr("Sign in")
        font: DS.font(12.5, Font.DemiBold)
        onClicked: footerModel.signIn()
    }
}
