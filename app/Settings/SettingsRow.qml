import QtQuick
import Kelvara.DesignSystem

// One row of a settings group: a title, an optional explanatory line under it (wrapping within
// 540), and a trailing control (the row's child). With a second line the title and the control
// align at the top; without one both are centred. A hairline along the bottom edge when
// `showDivider` is set: the group's rows touch, their dividers separate them.
Item {
    id: row

    property string label: ""
    property string sub: ""
    property bool showDivider: false
    default property alias control: slot.data

    readonly property bool hasSub: sub.length > 0

    width: parent ? parent.width : implicitWidth
    implicitWidth: texts.implicitWidth + 24 + slot.width
    implicitHeight: Math.max(texts.implicitHeight, slot.height) + 28

    Column {
        id: texts
        objectName: "rowTexts"
        x: 0
        y: row.hasSub ? 14 : Math.round((row.height - height) / 2)
        width: Math.max(0, Math.min(Math.max(titleText.implicitWidth, row.hasSub ? 540 : 0), row.width - slot.width - 24))
        spacing: 2

        Text {
            id: titleText
            objectName: "rowLabel"
            width: parent.width
            text: row.label
            font: DS.font(13, Font.Medium)
            color: DS.textPrimary
            elide: Text.ElideRight
        }
        Text {
            id: subText
            objectName: "rowSub"
            visible: row.hasSub
            width: parent.width
            text: row.sub
            font: DS.font(11.5)
            color: DS.textTertiary
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: subMetrics.height + 1.5
            FontMetrics { id: subMetrics; font: subText.font }
        }
    }

    Item {
        id: slot
        objectName: "rowControl"
        anchors.right: parent.right
        y: row.hasSub ? 14 : Math.round((row.height - height) / 2)
        width: childrenRect.width
        height: childrenRect.height
    }

    Rectangle {
        objectName: "rowDivider"
        visible: row.showDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: DS.white06
    }
}
