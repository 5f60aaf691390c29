import QtQuick
import Kelvara.DesignSystem

// The onboarding's 28 × 28 symbol tile (raised surface, accent symbol).
ContinuousRect {
    property string icon: ""
    width: 28
    height: 28
    radius: 6
    fillColor: DS.bg3
    DSSymbol {
        anchors.centerIn: parent
        name: parent.icon
        size: 12
        width: 12
        height: 12
        color: DS.accent
    }
}
