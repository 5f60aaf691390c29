import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The delivery note: an info mark after the chips whose popover says why the video has fewer
// clips than were asked for. The note is shown as is.
T.AbstractButton {
    id: badge

    property string note: ""
    property bool showPopover: false
    readonly property alias popover: popover

    Accessible.role: Accessible.Button
    Accessible.name: note
    implicitWidth: 24
    implicitHeight: 24
    hoverEnabled: true
    C.ToolTip.visible: hovered && !showPopover
    C.ToolTip.delay: 600
    C.ToolTip.text: note

    contentItem: Item {
        DSSymbol {
            anchors.centerIn: parent
            width: 12
            height: 12
            size: 12
            weight: "semibold"
            name: "info.circle"
            color: badge.showPopover ? DS.textPrimary : DS.textTertiary
        }
    }
    onClicked: showPopover = !showPopover
    onShowPopoverChanged: showPopover ? popover.open() : popover.close()

    ToolbarPopover {
        id: popover
        objectName: "deliveryNotePopover"
        padding: 12
        width: 280
        onClosed: badge.showPopover = false
        contentItem: Column {
            width: 280 - 24
            spacing: 6
            Text {
                text: qsTr("FEWER THAN REQUESTED")
                font: DS.font(9.5, Font.Bold, 0.6)
                color: DS.textTertiary
            }
            Text {
                objectName: "deliveryNoteText"
                width: parent.width
                text: badge.note
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: DS.font(12)
                color: DS.textSecondary
            }
        }
    }
}
