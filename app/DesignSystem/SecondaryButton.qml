import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The other actions beside the main one: a dark fill that brightens under the pointer (hover
// ease), a 1-pt border inside the edge, a small press (press spring), no shadow. The caller
// brings the label (`text` in DS.textPrimary, or its own contentItem), its font and padding.
T.Button {
    id: control
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text

    readonly property alias body: body

    hoverEnabled: true
    horizontalPadding: 14
    verticalPadding: 7
    font: DS.font(13, Font.Medium)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    SecondaryButtonBody {
        id: body
        pressed: control.pressed
        hovering: control.hovered
    }

    scale: body.scale
    Behavior on scale { NumberAnimation { duration: body.pressDuration; easing: body.pressEasing } }

    contentItem: Text {
        text: control.text
        font: control.font
        color: DS.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: ContinuousRect {
        objectName: "buttonSurface"
        radius: body.cornerRadius
        fillColor: body.fill
        Behavior on fillColor { ColorAnimation { duration: body.hoverDuration; easing: body.hoverEasing } }
        borderColor: body.border
        borderWidth: body.borderWidth
    }
}
