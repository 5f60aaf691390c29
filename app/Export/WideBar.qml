import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A full-width bar 38 high: a symbol (or a small spinner) and a text, centred, on a given fill
// and outline. Plain: no bezel, no hover or pressed look.
T.AbstractButton {
    id: bar

    property color fill: "transparent"
    property color outline: "transparent"
    property string symbol: ""
    property bool busy: false
    property color textColor: DS.textPrimary
    property int textWeight: Font.Medium

    implicitHeight: 38
    focusPolicy: Qt.TabFocus
    Accessible.name: text

    background: ContinuousRect {
        radius: 7
        fillColor: bar.fill
        borderColor: bar.outline
        borderWidth: bar.outline.a > 0 ? 1 : 0
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 7
            C.BusyIndicator {
                visible: bar.busy
                running: bar.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
            }
            DSSymbol {
                visible: bar.symbol !== "" && !bar.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 12
                height: 12
                size: 12
                weight: "semibold"
                name: bar.symbol
                color: bar.textColor
            }
            Text {
                objectName: "barText"
                anchors.verticalCenter: parent.verticalCenter
                text: bar.text
                font: DS.font(13, bar.textWeight)
                color: bar.textColor
            }
        }
    }
}
