import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The sheets' close button: an "x" in the tertiary text colour centred in a 28-point square
// that answers clicks anywhere, with the tooltip "Close" (also its name for screen readers).
T.AbstractButton {
    id: root
    Accessible.name: text

    width: 28
    height: 28
    hoverEnabled: true
    // Reached by Tab; a click leaves the keyboard where it was (the sheet keeps Escape).
    focusPolicy: Qt.TabFocus
    text: qsTr("Close")

    contentItem: Text {
        text: "\u2715"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: DS.font(12, Font.DemiBold)
        color: root.visualFocus ? DS.textPrimary : DS.textTertiary
    }
    Basic.ToolTip {
        visible: root.hovered
        delay: 600
        text: root.text
    }
}
