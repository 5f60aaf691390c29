import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The screen's small outlined button: 24 high, a 1-point outline, the card surface only while
// pressed; no hover or disabled look. Give it `text`, or a `symbol` name for an icon button.
T.AbstractButton {
    id: control

    property string symbol: ""

    implicitWidth: Math.max(24, (symbol !== "" ? 12 : label.implicitWidth) + 20)
    implicitHeight: 24
    focusPolicy: Qt.TabFocus
    Accessible.name: text

    background: ContinuousRect {
        objectName: "ghostBackground"
        radius: 7
        fillColor: control.pressed ? DS.bg2 : "transparent"
        borderColor: DS.white10
        borderWidth: 1
    }
    contentItem: Item {
        Text {
            id: label
            anchors.centerIn: parent
            visible: control.symbol === ""
            text: control.text
            font: DS.font(12, Font.Medium)
            color: DS.textPrimary
        }
        DSSymbol {
            anchors.centerIn: parent
            visible: control.symbol !== ""
            width: 12
            height: 12
            size: 12
            name: control.symbol
            color: DS.textSecondary
        }
    }
}
