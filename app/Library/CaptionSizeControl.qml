import QtQuick
import Kelvara.DesignSystem
import Kelvara.Library

// The caption size picker: "Small", "Medium", "Large" as three segments. It keeps no value of
// its own: bind `captionScale` and write the new one in `onEdited`.
Item {
    id: root

    property real captionScale: 1.0
    signal edited(real value)

    // The segment under the pointer (its value), or -1.
    property real hovered: -1
    readonly property real displayedScale: rules.displayedCaptionScale(root.captionScale)
    readonly property var options: [
        { text: qsTr("Small"), value: 0.85 },
        { text: qsTr("Medium"), value: 1.0 },
        { text: qsTr("Large"), value: 1.2 }
    ]

    DurationEditor { id: rules }

    implicitWidth: 240
    implicitHeight: 30

    ContinuousRect {
        anchors.fill: parent
        radius: 6
        fillColor: Qt.rgba(0, 0, 0, 0.25)
        borderColor: DS.white10
        borderWidth: 1
    }

    Row {
        anchors.fill: parent
        anchors.margins: 1
        Repeater {
            model: root.options
            Item {
                id: segment
                objectName: "captionSize:" + modelData.text
                readonly property bool selected: modelData.value === root.displayedScale
                width: (root.width - 2) / root.options.length
                height: root.height - 2
                Accessible.role: Accessible.Button
                Accessible.name: modelData.text
                Rectangle {
                    anchors.fill: parent
                    radius: index === 0 || index === root.options.length - 1 ? 5 : 0
                    color: segment.selected ? DS.accentSoft
                                            : (root.hovered === modelData.value ? Qt.rgba(1, 1, 1, 0.05) : "transparent")
                }
                Text {
                    anchors.centerIn: parent
                    text: modelData.text
                    font: DS.font(13, segment.selected ? Font.DemiBold : Font.Normal)
                    color: segment.selected ? DS.accent : DS.textSecondary
                }
                HoverHandler {
                    onHoveredChanged: root.hovered = hovered ? modelData.value : (root.hovered === modelData.value ? -1 : root.hovered)
                }
                TapHandler { onTapped: root.edited(modelData.value) }
            }
        }
    }
}
