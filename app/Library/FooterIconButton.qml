import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A small icon-only button (22 × 22) with a tooltip (`help`, shown verbatim) and a hover tint;
// no background in any state.
T.AbstractButton {
    id: control

    property string systemName: ""
    property string help: ""

    implicitWidth: 22
    implicitHeight: 22
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    text: help
    Accessible.name: help

    contentItem: Item {
        DSSymbol {
            anchors.centerIn: parent
            width: 12
            height: 12
            size: 12
            name: control.systemName
            color: control.hovered ? DS.textPrimary : DS.textTertiary
            Behavior on color { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
        }
    }

    Basic.ToolTip.visible: hovered && help !== ""
    Basic.ToolTip.delay: 600
    Basic.ToolTip.text: help
}
