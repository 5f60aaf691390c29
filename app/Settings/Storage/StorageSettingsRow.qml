import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem

// One row of a storage settings group: the title, an optional second line, the trailing control
// (the row's children), and a hairline along the bottom when `showDivider` is set.
Item {
    id: row

    property string label
    property string sub
    property bool showDivider: false
    default property alias control: controlSlot.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 28

    RowLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; topMargin: 14 }
        spacing: 24

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Layout.alignment: row.sub.length > 0 ? Qt.AlignTop : Qt.AlignVCenter

            Text {
                objectName: "rowLabel"
                text: row.label
                font: DS.font(13, Font.Medium)
                color: DS.textPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Text {
                objectName: "rowSub"
                visible: row.sub.length > 0
                text: row.sub
                font: DS.font(11.5)
                color: DS.textTertiary
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: subMetrics.lineSpacing + 1.5
                Layout.fillWidth: true
                Layout.maximumWidth: 540
                FontMetrics { id: subMetrics; font: DS.font(11.5) }
            }
        }

        Row {
            id: controlSlot
            objectName: "rowControl"
            Layout.alignment: row.sub.length > 0 ? Qt.AlignTop : Qt.AlignVCenter
        }
    }

    Rectangle {
        objectName: "rowDivider"
        visible: row.showDivider
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: DS.white06
    }
}
