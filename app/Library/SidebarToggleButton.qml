import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The button that collapses and expands the sidebar, also on Ctrl+Alt+S (Ctrl+Super is the
// desktop's own on most Linux desktops). The shortcut works only while the button is shown, so
// the column's and the rail's buttons never both answer it.
T.AbstractButton {
    id: control

    readonly property string shortcut: "Ctrl+Alt+S"

    implicitWidth: 28
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    text: qsTr("Toggle Sidebar")
    Accessible.name: text

    background: ContinuousRect {
        radius: 6
        fillColor: control.hovered ? DS.white04 : "transparent"
        Behavior on fillColor { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
    }
    contentItem: Item {
        DSSymbol {
            anchors.centerIn: parent
            width: 13
            height: 13
            size: 13
            name: "sidebar.leading"
            color: control.hovered ? DS.textPrimary : DS.textTertiary
            Behavior on color { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
        }
    }

    Shortcut {
        sequence: control.shortcut
        enabled: control.visible && control.enabled
        onActivated: control.clicked()
    }

    Basic.ToolTip.visible: hovered
    Basic.ToolTip.delay: 600
    Basic.ToolTip.text: text
}
