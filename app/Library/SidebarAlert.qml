import QtQuick
import QtQuick.Controls as C
import Kelvara.DesignSystem

// An alert in the window for the sidebar: title, message, a cancel-role button and, when
// `destructiveText` is set, a destructive button. It shows while `shown` is true; a button or
// Escape reports back (`destructive`, `cancelled`) and the owner clears `shown`.
C.Popup {
    id: alert

    property string title: ""
    property string message: ""
    property string destructiveText: ""
    property string cancelText: ""
    property bool shown: false

    signal destructive()
    signal cancelled()

    parent: C.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: C.Popup.CloseOnEscape
    width: 300
    padding: 20

    onShownChanged: shown ? open() : close()
    Component.onCompleted: if (shown) open()
    // Escape: the cancel button's meaning.
    onClosed: if (alert.shown) alert.cancelled()

    C.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: ContinuousRect {
        radius: 12
        fillColor: DS.bg2
        borderColor: DS.white10
        borderWidth: 1
        shadowColor: Qt.rgba(0, 0, 0, 0.5)
        shadowRadius: 24
        shadowOffsetY: 8
    }

    contentItem: Column {
        spacing: 14
        Text {
            objectName: "sidebarAlertTitle"
            width: alert.availableWidth
            text: alert.title
            font: DS.font(13, Font.DemiBold)
            color: DS.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "sidebarAlertMessage"
            width: alert.availableWidth
            text: alert.message
            font: DS.font(11.5)
            color: DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            SecondaryButton {
                objectName: "sidebarAlertCancel"
                height: 28
                text: alert.cancelText
                font: DS.font(12, Font.Medium)
                onClicked: alert.cancelled()
            }
            C.AbstractButton {
                id: destructiveButton
                objectName: "sidebarAlertDestructive"
                visible: alert.destructiveText !== ""
                height: 28
                hoverEnabled: true
                text: alert.destructiveText
                Accessible.name: text
                leftPadding: 14
                rightPadding: 14
                contentItem: Text {
                    text: destructiveButton.text
                    font: DS.font(12, Font.DemiBold)
                    color: "#ffffff"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: ContinuousRect {
                    radius: 8
                    fillColor: destructiveButton.pressed ? Qt.darker(DS.danger, 1.25)
                               : destructiveButton.hovered ? Qt.darker(DS.danger, 1.1) : Qt.darker(DS.danger, 1.18)
                }
                onClicked: alert.destructive()
            }
        }
    }
}
