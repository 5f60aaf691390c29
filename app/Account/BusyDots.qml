import QtQuick
import Kelvara.DesignSystem

// A small indeterminate progress indicator: three dots taking turns; still with Reduce Motion.
Row {
    id: dots

    property color color: DS.textTertiary
    property int step: 0

    spacing: 3

    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 4
            height: 4
            radius: 2
            color: dots.color
            opacity: DS.reduceMotion || dots.step === index ? 1 : 0.35
        }
    }
    Timer {
        running: dots.visible && !DS.reduceMotion
        repeat: true
        interval: 300
        onTriggered: dots.step = (dots.step + 1) % 3
    }
}
