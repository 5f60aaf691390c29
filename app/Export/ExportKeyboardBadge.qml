import QtQuick
import Kelvara.DesignSystem

// A key cap: the key's name on a faint fill with an outline and a thin lip under it; at least
// 18 × 18, 5 points beside the text.
Item {
    id: badge

    property string text: ""

    implicitWidth: Math.max(18, label.implicitWidth + 10)
    implicitHeight: 18

    ContinuousRect {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: -1
        height: 2
        radius: 4
        fillColor: "transparent"
        borderColor: DS.white10
        borderWidth: 1
    }
    ContinuousRect {
        anchors.fill: parent
        radius: 4
        fillColor: Qt.rgba(1, 1, 1, 0.08)
        borderColor: DS.white10
        borderWidth: 1
    }
    Text {
        id: label
        objectName: "badgeText"
        anchors.centerIn: parent
        text: badge.text
        font: DS.monoFont(10.5, Font.DemiBold)
        color: DS.textSecondary
    }
}
