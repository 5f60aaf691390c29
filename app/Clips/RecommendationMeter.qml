import QtQuick
import Kelvara.DesignSystem
import Kelvara.Clips

// Three short bars, the leftmost `litBars` lit, and the tier's word. "chip" frames it as a dark
// capsule with a hairline border (the card's corner); "inline" adds nothing. One element for
// screen readers.
Item {
    id: meter

    /// "strong", "good" or "fair".
    property string tier: "fair"
    /// "chip" or "inline".
    property string style: "chip"

    readonly property int litBars: CandidateCardFormat.litBars(tier)
    readonly property string label: CandidateCardFormat.meterLabel(tier)
    readonly property bool chip: style === "chip"

    implicitWidth: content.implicitWidth + (chip ? 14 : 0)
    implicitHeight: content.implicitHeight + (chip ? 5 : 0)

    Accessible.role: Accessible.StaticText
    Accessible.name: CandidateCardFormat.meterAccessibilityText(tier)

    ContinuousRect {
        objectName: "meterChip"
        anchors.fill: parent
        visible: meter.chip
        capsule: true
        fillColor: Qt.rgba(0, 0, 0, 0.5)
        borderColor: DS.white10
        borderWidth: 1
        Accessible.ignored: true
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        Accessible.ignored: true

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Repeater {
                model: 3
                delegate: ContinuousRect {
                    required property int index
                    objectName: "meterBar" + index
                    width: 3
                    height: 9
                    capsule: true
                    fillColor: index < meter.litBars ? DS.meterGreen : DS.white22
                }
            }
        }
        Text {
            objectName: "meterLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: meter.label
            font: DS.font(10.5, Font.DemiBold)
            color: DS.textPrimary
        }
    }
}
