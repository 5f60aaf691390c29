import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem

// A titled group of storage settings rows: the caps heading, then the rows in one card (radius
// 14, no shadow, 16 at the sides), touching each other and parted by their dividers.
ColumnLayout {
    id: group

    property string label
    default property alias rows: rowsColumn.data

    spacing: 8

    CapsSectionLabel {
        objectName: "groupHeading"
        text: group.label
    }

    ElevatedCard {
        objectName: "groupCard"
        Layout.fillWidth: true
        radius: 14
        leftPadding: 16
        rightPadding: 16
        contentItem: Column {
            id: rowsColumn
        }
    }
}
