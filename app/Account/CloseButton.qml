import QtQuick
import QtQuick.Controls.Basic as Basic
import Kelvara.DesignSystem

// The sheets' close button: an "x" in the tertiary text colour centred in a 28-point square
// that answers clicks anywhere, with the tooltip "Close".
Item {
    id: root

    signal clicked()

    width: 28
    height: 28

    Text {
        anchors.centerIn: parent
        text: "\u2715"
        font: DS.font(12, Font.DemiBold)
        color: DS.textTertiary
    }
    MouseArea {
        id: area
        objectName: "closeButtonArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    Basic.ToolTip {
        visible: area.containsMouse
        delay: 600
        text: qsTr("Close")
    }
}
