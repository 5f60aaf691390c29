import QtQuick
import Kelvara.DesignSystem

// A titled group of settings rows: the small capitals heading, then the rows (its children) on
// one raised card, 16 in from its sides.
Column {
    id: group

    property string label: ""
    default property alias content: rows.data

    spacing: 8

    CapsSectionLabel {
        objectName: "groupLabel"
        text: group.label
        color: DS.textTertiary
    }

    ElevatedCard {
        objectName: "groupCard"
        width: group.width
        radius: 14
        leftPadding: 16
        rightPadding: 16
        contentItem: Column {
            id: rows
        }
    }
}
