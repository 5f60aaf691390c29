import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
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
        T.AbstractButton {
            id: emailButton
            focusPolicy: Qt.TabFocus
            objectName: "footerEmail"
            Accessible.name: text
            Layout.fillWidth: true
            text: footerModel.emailLine
            hoverEnabled: true
            implicitHeight: emailLabel.implicitHeight
            Accessible.description: qsTr("Account & Credits")
            contentItem: Text {
                id: emailLabel
                text: emailButton.text
                font: DS.font(11.5, Font.Medium)
                color: DS.textSecondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            onClicked: footerModel.openAccount()
            Basic.ToolTip { visible: emailButton.hovered; delay: 600; text: qsTr("Account & Credits") }
        }
        T.AbstractButton {
            id: gearButton
            focusPolicy: Qt.TabFocus
            objectName: "footerGear"
            Accessible.name: text
            implicitWidth: 22
            implicitHeight: 22
            text: qsTr("Settings")
            hoverEnabled: true
            contentItem: Text {
                text: "\u2699"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: DS.font(12, Font.Medium)
                color: gearButton.hovered || gearButton.visualFocus ? DS.textPrimary : DS.textTertiary
                Behavior on color { ColorAnimation { duration: DS.reduceMotion ? 0 : 160; easing.type: Easing.OutQuad } }
            }
            onClicked: footerModel.openSettings()
            Basic.ToolTip { visible: gearButton.hovered; delay: 600; text: gearButton.text }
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
        T.AbstractButton {
            id: addButton
            focusPolicy: Qt.TabFocus
            objectName: "footerAdd"
            text: qsTr("+ Add")
            Accessible.name: qsTr("Buy credits")
            hoverEnabled: true
            implicitWidth: addLabel.implicitWidth + 18
            implicitHeight: addLabel.implicitHeight + 6
            background: ContinuousRect {
                capsule: true
                fillColor: DS.accentSoft
                borderWidth: addButton.visualFocus ? 2 : 1
                borderColor: addButton.visualFocus ? DS.accent : DS.accentBorder
            }
            contentItem: Item {
                Text {
                    id: addLabel
                    anchors.centerIn: parent
                    text: addButton.text
                    font: DS.font(11, Font.DemiBold)
                    color: DS.accent
                }
            }
            onClicked: footerModel.openCredits()
            Basic.ToolTip { visible: addButton.hovered; delay: 600; text: qsTr("Buy credits") }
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
