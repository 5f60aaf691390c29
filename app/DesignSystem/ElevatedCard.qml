import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A raised panel: bg2 → bg1 vertical gradient, a faint top-lit edge (white 10 % → 2 %) inside
// the border and an optional shadow token (`shadow: DS.shadowMedium`; undefined draws none).
// It adds no padding: the caller's contentItem brings its own.
T.Control {
    id: control

    property real radius: 12
    property var shadow: undefined

    padding: 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    ElevatedCardBody { id: body }

    background: ContinuousRect {
        objectName: "cardSurface"
        radius: control.radius
        fillColor: body.fillTop
        fillBottomColor: body.fillBottom
        borderColor: body.edgeTop
        borderBottomColor: body.edgeBottom
        borderWidth: 1
        shadowColor: control.shadow ? control.shadow.color : "transparent"
        shadowRadius: control.shadow ? control.shadow.radius : 0
        shadowOffsetX: control.shadow ? control.shadow.x : 0
        shadowOffsetY: control.shadow ? control.shadow.y : 0
    }
}
