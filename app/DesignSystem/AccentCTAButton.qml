import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The screen's main action: teal fill with a glow; lifts a little under the pointer, sinks when
// pressed (press spring), never lifts with Reduce Motion. The caller brings the label (`text`
// in DS.onAccent, or its own contentItem), its font and its padding.
T.Button {
    id: control
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text

    readonly property alias body: body

    hoverEnabled: true
    horizontalPadding: 16
    verticalPadding: 8
    font: DS.font(13, Font.DemiBold)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    AccentCTABody {
        id: body
        pressed: control.pressed
        hovering: control.hovered
        reduceMotion: DS.reduceMotion
    }

    scale: body.scale
    Behavior on scale { NumberAnimation { duration: body.duration; easing: body.easing } }

    contentItem: Text {
        text: control.text
        font: control.font
        color: DS.onAccent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: ContinuousRect {
        objectName: "buttonSurface"
        radius: body.cornerRadius
        fillColor: body.fill
        shadowColor: body.glow
        shadowOffsetY: body.glowOffsetY
        shadowRadius: body.shadowRadius
        Behavior on shadowRadius { NumberAnimation { duration: body.duration; easing: body.easing } }
    }
}
