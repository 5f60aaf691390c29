import QtQuick
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem

// A font scale control: "Aa", a continuous slider over 0.7–1.4 and the value as text. The owner
// keeps the value: `value` in, edited(value) out.
Row {
    id: row

    property real value: 1.0
    property string valueText: ""
    signal edited(real value)

    readonly property alias slider: slider

    spacing: 8

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Aa"
        font: DS.font(11, Font.DemiBold)
        color: DS.textTertiary
    }
    C.Slider {
        id: slider
        objectName: row.objectName + "Slider"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(80, row.width - 100)
        from: 0.7
        to: 1.4
        stepSize: 0
        value: row.value
        palette.dark: DS.accent
        onMoved: row.edited(value)
    }
    Text {
        objectName: row.objectName + "Value"
        anchors.verticalCenter: parent.verticalCenter
        text: row.valueText
        font: DS.monoFont(10.5)
        color: DS.textTertiary
    }
}
