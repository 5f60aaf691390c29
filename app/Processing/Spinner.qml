import QtQuick
import Kelvara.DesignSystem

// A small indeterminate activity mark: an open ring turning for as long as it is shown.
Item {
    id: spinner

    property color color: DS.accent
    readonly property bool running: visible

    implicitWidth: 14
    implicitHeight: 14

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const line = Math.max(1.5, width * 0.14)
            ctx.lineWidth = line
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - line, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running
        }
    }
    onColorChanged: ring.requestPaint()
}
