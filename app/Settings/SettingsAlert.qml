import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A small alert in the window: title, message, an optional main button and a cancel button.
// It shows while `shown` is true; a button press or Escape reports back (`accepted`,
// `cancelled`) and the owner clears `shown`.
C.Popup {
    id: alert

    property string title: ""
    property string message: ""
    property string acceptText: ""
    property string cancelText: ""
    property bool shown: false

    signal accepted()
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
            objectName: "alertTitle"
            width: alert.availableWidth
            text: alert.title
            font: DS.font(13, Font.DemiBold)
            color: DS.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "alertMessage"
            width: alert.availableWidth
            text: alert.message
            font: DS.font(11.5)
            color: DS.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            // The two styles pad differently: side by side they take the taller one's height.
            readonly property real buttonHeight: Math.max(cancelButton.visible ? cancelButton.implicitHeight : 0,
                                                         acceptButton.visible ? acceptButton.implicitHeight : 0)
            SecondaryButton {
                id: cancelButton
                objectName: "alertCancel"
                visible: alert.cancelText.length > 0
                height: buttons.buttonHeight
                text: alert.cancelText
                font: DS.font(12, Font.Medium)
                onClicked: alert.cancelled()
            }
            AccentCTAButton {
                id: acceptButton
                objectName: "alertAccept"
                visible: alert.acceptText.length > 0
                height: buttons.buttonHeight
                text: alert.acceptText
                font: DS.font(12, Font.DemiBold)
                onClicked: alert.accepted()
            }
        }
    }
}
