import QtQuick
import Kelvara.DesignSystem

// The look of the sidebar's full-width navigation buttons, set as the button's background with
// the button as `control`: white at 8 % while pressed, else the hover fill while hovered, else
// clear. Only the hover change is animated; the pressed fill comes and goes at once.
Item {
    id: style

    property Item control: null
    readonly property bool pressed: control ? control.pressed : false
    readonly property bool hovered: control ? control.hovered : false

    ContinuousRect {
        objectName: "navHoverFill"
        anchors.fill: parent
        radius: 7
        fillColor: DS.white04
        opacity: style.hovered && !style.pressed ? 1 : 0
        Behavior on opacity {
            enabled: !style.pressed
            NumberAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing }
        }
    }
    ContinuousRect {
        objectName: "navPressedFill"
        anchors.fill: parent
        radius: 7
        fillColor: Qt.rgba(1, 1, 1, 0.08)
        visible: style.pressed
    }
}
