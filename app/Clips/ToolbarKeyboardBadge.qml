import QtQuick
import Kelvara.DesignSystem
import Kelvara.Clips

// A key as the keyboard hint shows it ("Space", "Ctrl+E"), at least 18 × 18.
ContinuousRect {
    id: badge

    property string text: ""

    implicitWidth: Math.max(18, label.implicitWidth + 10)
    implicitHeight: 18
    radius: 4
    fillColor: DS.bg3
    borderColor: DS.white10
    borderWidth: 1

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font: DS.monoFont(10.5, Font.DemiBold)
        color: DS.textSecondary
    }
}
