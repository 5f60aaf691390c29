import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// The round close button in the corner of a preview: a 32-pt circle of black 28 % over the
// ultra-thin material's tint, a white 10 % edge, the small shadow and a white "xmark". It grows
// to 108 % while hovered and answers to Escape (`cancelShortcut`). Only the circle is hit.
T.AbstractButton {
    id: button

    property bool cancelShortcut: true

    implicitWidth: 32
    implicitHeight: 32
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    containmentMask: CircleHitArea { width: button.width; height: button.height }

    scale: hovered ? 1.08 : 1.0
    Behavior on scale {
        enabled: !DS.reduceMotion
        NumberAnimation { objectName: "closeHoverAnimation"; duration: DS.hoverDuration; easing: DS.hoverEasing }
    }

    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Close preview")
    Accessible.onPressAction: button.clicked()
    C.ToolTip.visible: hovered
    C.ToolTip.delay: 600
    C.ToolTip.text: qsTr("Close")

    VisualEffectView { id: material; visible: false; material: "ultraThin"; blendingMode: "withinWindow" }

    background: Item {
        // No blur of what lies behind exists here: the material is its flat tint, cut to the circle.
        ContinuousRect {
            objectName: "closeMaterial"
            anchors.fill: parent
            capsule: true
            fillColor: material.tint
            shadowColor: DS.shadowSmall.color
            shadowRadius: DS.shadowSmall.radius
            shadowOffsetX: DS.shadowSmall.x
            shadowOffsetY: DS.shadowSmall.y
        }
        ContinuousRect {
            objectName: "closeFace"
            anchors.fill: parent
            capsule: true
            fillColor: Qt.rgba(0, 0, 0, 0.28)
            borderColor: DS.white10
            borderWidth: 1
        }
    }

    contentItem: Item {
        DSSymbol {
            objectName: "closeSymbol"
            anchors.centerIn: parent
            name: "xmark"
            size: 13
            weight: "semibold"
            color: "white"
            shadowColor: Qt.rgba(0, 0, 0, 0.5)
            shadowRadius: 2
            shadowOffsetY: 1
        }
    }

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: button.cancelShortcut && button.enabled && button.visible
        onActivated: button.clicked()
    }
}
