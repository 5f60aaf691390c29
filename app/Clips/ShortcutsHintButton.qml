import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// A keyboard mark whose popover lists the clip list's keys. A hint only: it binds no key.
T.AbstractButton {
    id: hint

    property bool showPopover: false
    property var shortcuts: CandidatesToolbarFormat.shortcuts
    readonly property alias popover: popover

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Keyboard shortcuts")
    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    C.ToolTip.visible: hovered && !showPopover
    C.ToolTip.delay: 600
    C.ToolTip.text: qsTr("Keyboard shortcuts")

    contentItem: Item {
        DSSymbol {
            anchors.centerIn: parent
            width: 13
            height: 13
            size: 13
            name: "keyboard"
            color: hint.showPopover ? DS.textPrimary : DS.textTertiary
        }
    }
    onClicked: showPopover = !showPopover
    onShowPopoverChanged: showPopover ? popover.open() : popover.close()

    ToolbarPopover {
        id: popover
        objectName: "shortcutsPopover"
        padding: 10
        width: 220
        onClosed: hint.showPopover = false
        contentItem: Column {
            spacing: 6
            Text {
                text: qsTr("KEYBOARD")
                font: DS.font(9.5, Font.Bold, 0.6)
                color: DS.textTertiary
                bottomPadding: 2
            }
            Repeater {
                model: hint.shortcuts
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "shortcutRow" + index
                    width: 200
                    height: key.height
                    readonly property string description: modelData.description
                    readonly property string key: modelData.key
                    Text {
                        anchors.left: parent.left
                        anchors.right: key.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.description
                        font: DS.font(12)
                        color: DS.textSecondary
                    }
                    ToolbarKeyboardBadge {
                        id: key
                        anchors.right: parent.right
                        text: modelData.key
                    }
                }
            }
        }
    }
}
