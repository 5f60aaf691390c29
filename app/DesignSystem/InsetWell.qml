import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A sunken well: the caller's contentItem is clipped to a rounded rectangle of
// max(radius − 6, 2), set 6 in from every side on a bg0 fill, with a recessed edge (black 45 %
// at the top to white 10 % at the bottom) inside the outer radius.
T.Control {
    id: control

    property real radius: 12

    InsetWellBody { id: body; radius: control.radius }

    padding: body.padding
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    background: ContinuousRect {
        objectName: "wellSurface"
        radius: control.radius
        fillColor: body.fill
        borderColor: body.edgeTop
        borderBottomColor: body.edgeBottom
        borderWidth: 1
    }

    // The content's rounded clip: the well's own fill painted over the content's corners, which
    // is exactly what a clip shows here and works on every scene-graph backend.
    ContinuousRect {
        objectName: "wellContentClip"
        z: 1
        x: control.leftPadding
        y: control.topPadding
        width: control.availableWidth
        height: control.availableHeight
        radius: body.contentRadius
        fillColor: body.fill
        fillOutside: true
    }
}
