import QtQuick
import Kelvara.DesignSystem

// One fact of the metadata card: its label in capitals over its value.
Column {
    id: root

    required property string label
    required property string value

    spacing: 2

    Text {
        objectName: "metadataLabel"
        width: root.width
        text: root.label.toUpperCase()
        font: DS.font(11, Font.Bold, 0.66)
        color: DS.textTertiary
        elide: Text.ElideRight
    }
    Text {
        objectName: "metadataValue"
        width: root.width
        text: root.value
        font: DS.monoFont(13, Font.Medium)
        color: DS.textPrimary
        elide: Text.ElideRight
    }
}
