import QtQuick
import Kelvara.DesignSystem

// A modal alert over the pane: title, message, a cancel-role button and, when `confirmText` is
// set, a destructive confirm button. Clicks outside the card do nothing.
Item {
    id: alert

    property bool shown: false
    property string title: ""
    property string message: ""
    property string confirmText: ""
    property string cancelText: ""
    signal confirmed()
    signal cancelled()

    anchors.fill: parent
    visible: shown
    z: 10

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: 0.45
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    ElevatedCard {
        anchors.centerIn: parent
        width: Math.min(380, alert.width - 48)
        padding: 20
        shadow: DS.shadowMedium

        contentItem: Column {
            spacing: 12

            Text {
                objectName: "alertTitle"
                width: parent.width
                text: alert.title
                color: DS.textPrimary
                font: DS.font(15, Font.DemiBold)
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "alertMessage"
                width: parent.width
                text: alert.message
                color: DS.textSecondary
                font: DS.font(13)
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                SecondaryButton {
                    objectName: "alertCancelButton"
                    text: alert.cancelText
                    onClicked: alert.cancelled()
                }
                AccentCTAButton {
                    objectName: "alertConfirmButton"
                    visible: alert.confirmText !== ""
                    text: alert.confirmText
                    onClicked: alert.confirmed()
                }
            }
        }
    }
}
