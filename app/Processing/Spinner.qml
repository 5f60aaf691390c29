import QtQuick
import Kelvara.DesignSystem

// A small indeterminate activity mark: a faint ring with a bright bead running round it for as
// long as it is shown.
Item {
    id: spinner

    property color color: DS.accent
    readonly property bool running: visible
    readonly property real line: Math.max(1.5, width * 0.16)

    implicitWidth: 14
    implicitHeight: 14

    ContinuousRect {
        objectName: "spinnerRing"
        anchors.fill: parent
        capsule: true
        fillColor: "transparent"
        borderColor: Qt.rgba(spinner.color.r, spinner.color.g, spinner.color.b, 0.3)
        borderWidth: spinner.line
    }
    Item {
        anchors.fill: parent
        ContinuousRect {
            objectName: "spinnerBead"
            x: (spinner.width - width) / 2
            width: spinner.line * 1.6
            height: width
            y: spinner.line / 2 - height / 2 + spinner.line / 2
            capsule: true
            fillColor: spinner.color
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
}
