import QtQuick
import Kelvara.DesignSystem

// One statistic of the progress card: a small capitals label over the value and its unit, which
// share a baseline. The value is shown as given; an emphasized one is large and bold.
Column {
    id: stat

    property string label
    property string value
    property string unit: ""
    property bool emphasized: false

    spacing: 2

    Text {
        objectName: "heroStatLabel"
        text: stat.label
        font: DS.font(9.5, Font.DemiBold, 0.6)
        color: DS.textTertiary
    }
    Row {
        spacing: 3
        Text {
            id: valueText
            objectName: "heroStatValue"
            text: stat.value
            font: stat.emphasized ? DS.monoFont(22, Font.Bold) : DS.monoFont(13, Font.DemiBold)
            color: DS.textPrimary
        }
        Text {
            objectName: "heroStatUnit"
            visible: stat.unit !== ""
            text: stat.unit
            font: DS.font(11)
            color: DS.textTertiary
            // On the value's baseline.
            y: valueText.baselineOffset - baselineOffset
        }
    }
}
