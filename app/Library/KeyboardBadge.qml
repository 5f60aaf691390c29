import QtQuick
import Kelvara.DesignSystem

// A key-cap hint ("Ctrl+I") inside a sidebar button: the text verbatim, at least 18 × 18.
Rectangle {
    id: badge

    property string text: ""

    implicitWidth: Math.max(18, label.implicitWidth + 10)
    implicitHeight: Math.max(18, label.implicitHeight)
    radius: 4
    color: DS.bg3
    border.width: 1
    border.color: DS.white10

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        font: DS.monoFont(10.5, Font.DemiBold)
        color: DS.textSecondary
    }
}
