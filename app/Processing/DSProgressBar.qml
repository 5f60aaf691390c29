import QtQuick
import Kelvara.DesignSystem
import Kelvara.Processing

// A thin rounded bar: a faint track over the full width and the done part from the leading
// edge, `progress` (clamped to 0–1) of the width. `fillColor` paints the done part, or a
// diagonal gradient to `fillEndColor` when that is set. A new value shows at once, except while
// `animated` is set, when the done part eases to it (the run's bar reaching full at its end).
Item {
    id: bar

    property real progress: 0
    property color fillColor: DS.accent
    property color fillEndColor: "transparent"
    property real barHeight: 6
    property bool animated: false

    implicitHeight: barHeight
    height: barHeight

    ContinuousRect {
        objectName: "progressTrack"
        anchors.fill: parent
        radius: bar.barHeight * 0.5
        fillColor: Qt.rgba(1, 1, 1, 0.08)
    }

    ContinuousRect {
        objectName: "progressDone"
        height: parent.height
        width: ProcessingFormat.progressDoneWidth(bar.width, bar.progress)
        visible: width > 0
        radius: bar.barHeight * 0.5
        fillColor: bar.fillColor
        fillBottomColor: bar.fillEndColor.a > 0 ? bar.fillEndColor : bar.fillColor
        fillDiagonal: bar.fillEndColor.a > 0
        Behavior on width {
            enabled: bar.animated
            NumberAnimation { duration: ProcessingFormat.finishDuration; easing: ProcessingFormat.finishEasing }
        }
    }
}
