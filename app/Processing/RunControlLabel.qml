import QtQuick
import Kelvara.DesignSystem

// The label of a run control: an icon and a word, 5 apart.
Row {
    id: label

    property string icon
    property string word
    property color color: DS.textPrimary

    spacing: 5

    DSSymbol {
        anchors.verticalCenter: parent.verticalCenter
        name: label.icon
        size: 10
        width: 10
        height: 10
        weight: "bold"
        color: label.color
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: label.word
        font: DS.font(12.5, Font.DemiBold)
        color: label.color
    }
}
