import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The design system's on/off switch. It keeps no value of its own: bind `isOn` to the owner's
// Boolean and write the new value in `onEdited`, which a click emits with the negated value:
//
//   DSToggle { isOn: model.captionsEnabled; onEdited: (value) => model.captionsEnabled = value }
//
// No label: place the text beside it, and give the switch that text as its `text` (what a
// screen reader announces).
T.AbstractButton {
    id: control
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text

    property bool isOn: false
    signal edited(bool isOn)

    readonly property alias body: body

    implicitWidth: body.trackWidth
    implicitHeight: body.trackHeight
    focusPolicy: Qt.TabFocus
    checkable: false
    checked: isOn
    Accessible.checkable: true
    Accessible.checked: isOn

    DSToggleBody {
        id: body
        isOn: control.isOn
    }

    onClicked: control.edited(!control.isOn)

    ContinuousRect {
        id: track
        objectName: "toggleTrack"
        anchors.centerIn: parent
        width: body.trackWidth
        height: body.trackHeight
        capsule: true
        fillColor: body.track
        shadowColor: body.glow
        shadowRadius: body.glowRadius
        Behavior on fillColor { ColorAnimation { duration: body.duration; easing: body.easing } }
        Behavior on shadowColor { ColorAnimation { duration: body.duration; easing: body.easing } }

        ContinuousRect {
            objectName: "toggleKnob"
            x: body.knobX
            y: body.knobY
            width: body.knobDiameter
            height: body.knobDiameter
            capsule: true
            fillColor: "white"
            shadowColor: Qt.rgba(0, 0, 0, 0.35)
            shadowRadius: 2
            shadowOffsetY: 1
            Behavior on x { NumberAnimation { duration: body.duration; easing: body.easing } }
        }
    }
}
