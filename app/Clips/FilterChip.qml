import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// One filter of the clip list: an optional dot, the label and its count in a capsule that is
// raised and outlined while the filter is current.
T.AbstractButton {
    id: chip

    property string label: ""
    property int count: 0
    property bool isSelected: false
    /// Transparent: no dot.
    property color dotColor: "transparent"

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.selected: isSelected
    hoverEnabled: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    background: ContinuousRect {
        capsule: true
        fillColor: chip.isSelected ? DS.bg3 : "transparent"
        borderColor: chip.isSelected ? DS.white16 : "transparent"
        borderWidth: 1
    }
    contentItem: Row {
        spacing: 6
        ContinuousRect {
            objectName: chip.objectName + "Dot"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.dotColor.a > 0
            width: 6
            height: 6
            capsule: true
            fillColor: chip.dotColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            font: DS.font(12, Font.Medium)
            color: chip.isSelected ? DS.textPrimary : DS.textSecondary
        }
        Text {
            objectName: chip.objectName + "Count"
            anchors.verticalCenter: parent.verticalCenter
            text: String(chip.count)
            font: DS.monoFont(11, Font.Medium)
            color: DS.white28
        }
    }
}
