import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvara.DesignSystem

// A confirmation of one destructive step: its title, a message, the destructive button and
// Cancel. `open` follows the owner's pending state; closing in any way calls dismissed(), the
// destructive button confirmed() (the owner empties its state first, which closes the dialog).
Dialog {
    id: dialog

    property bool shown: false
    property string message
    property string confirmText
    signal confirmed()
    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: 380
    padding: 20

    onShownChanged: shown ? open() : close()
    onClosed: dismissed()

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    background: Rectangle {
        radius: 12
        color: DS.bg3
        border.color: DS.white10
        border.width: 1
    }

    header: Text {
        objectName: dialog.objectName + "Title"
        text: dialog.title
        font: DS.font(14, Font.DemiBold)
        color: DS.textPrimary
        elide: Text.ElideRight
        topPadding: 20
        leftPadding: 20
        rightPadding: 20
    }

    contentItem: Text {
        objectName: dialog.objectName + "Message"
        text: dialog.message
        font: DS.font(12.5)
        color: DS.textSecondary
        wrapMode: Text.WordWrap
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 36
        RowLayout {
            id: buttons
            anchors { right: parent.right; rightMargin: 20; top: parent.top; topMargin: 16 }
            spacing: 8
            SecondaryButton {
                objectName: dialog.objectName + "Cancel"
                text: qsTr("Cancel")
                onClicked: dialog.close()
            }
            SecondaryButton {
                id: destructive
                objectName: dialog.objectName + "Confirm"
                text: dialog.confirmText
                contentItem: Text {
                    text: destructive.text
                    font: destructive.font
                    color: DS.danger
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.confirmed()
            }
        }
    }
}
