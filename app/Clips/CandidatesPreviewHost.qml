import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// The preview sheet's place over the clip list: a dimmed overlay that takes every click, with
// the clip's file and a close button; Escape closes it. The player itself is ClipPreviewSheet.
Item {
    id: host

    property url url
    signal closeRequested()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }
    T.AbstractButton {
        objectName: "previewCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        width: 28
        height: 28
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Close")
        contentItem: Item {
            DSSymbol {
                anchors.centerIn: parent
                width: 12
                height: 12
                size: 12
                weight: "semibold"
                name: "xmark"
                color: DS.textPrimary
            }
        }
        onClicked: host.closeRequested()
    }
    Shortcut {
        sequences: [StandardKey.Cancel]
        onActivated: host.closeRequested()
    }
}
