import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// One style of the tagline style editor: the card drawn in that style (its top band, where the
// card sits in the frame) over a grey gradient, and the style's name. Click to choose it.
T.AbstractButton {
    id: chip

    property string style: ""
    property string name: ""
    property string accentHex: "#FFD700"
    property string language: "english"
    property bool isSelected: false
    /// What lies behind the chip (the popover's surface): the swatch's corners are painted in it.
    property color surroundColor: DS.bg2

    readonly property alias swatch: swatch

    Accessible.role: Accessible.RadioButton
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: isSelected
    hoverEnabled: true
    padding: 0
    implicitWidth: 242
    implicitHeight: swatch.height + 6 + label.implicitHeight

    contentItem: Item {
        Item {
            id: swatch
            objectName: "chipSwatch"
            width: chip.width
            height: 116
            clip: true

            ContinuousRect {
                anchors.fill: parent
                radius: 8
                fillColor: Qt.rgba(0.40, 0.40, 0.40, 1)
                fillBottomColor: Qt.rgba(0.22, 0.22, 0.22, 1)
            }
            // The whole 9:16 sample as wide as the swatch, from its top: the card's band shows.
            TaglineSwatchImage {
                id: image
                objectName: "chipImage"
                width: parent.width
                height: parent.width * 16 / 9
                style: chip.style
                accentHex: chip.accentHex
                language: chip.language
            }
            ContinuousRect {
                anchors.fill: parent
                radius: 8
                fillColor: chip.surroundColor
                fillOutside: true
            }
            ContinuousRect {
                objectName: "chipBorder"
                anchors.fill: parent
                radius: 8
                fillColor: "transparent"
                borderColor: chip.isSelected ? DS.accent : DS.white10
                borderWidth: chip.isSelected ? 2 : 1
            }
            DSSymbol {
                objectName: "chipCheckmark"
                visible: chip.isSelected
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                width: 15
                height: 15
                size: 15
                name: "checkmark.circle.fill"
                color: DS.accent
            }
        }
        Text {
            id: label
            objectName: "chipName"
            y: swatch.height + 6
            width: chip.width
            text: chip.name
            font: DS.font(11, chip.isSelected ? Font.DemiBold : Font.Normal)
            color: chip.isSelected ? DS.textPrimary : DS.textSecondary
            elide: Text.ElideRight
        }
    }
}
