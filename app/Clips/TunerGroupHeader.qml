import QtQuick
import Kelvara.DesignSystem

// A tuner card's heading: title and subtitle on the left, the card's own control (a switch, a
// button) on the right. Dimmed while the card's feature is off for the clip.
Item {
    id: header

    property string title: ""
    property string subtitle: ""
    property bool dimmed: false
    /// The control at the trailing edge.
    default property alias trailing: trailingSlot.data

    implicitWidth: texts.implicitWidth + texts.anchors.rightMargin + trailingSlot.implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, trailingSlot.implicitHeight)

    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: trailingSlot.left
        // The row's 10 pt spacing on either side of a spacer of at least 8 pt.
        anchors.rightMargin: trailingSlot.implicitWidth > 0 ? 28 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            objectName: "tunerHeaderTitle"
            width: parent.width
            text: header.title
            font: DS.font(13, Font.DemiBold)
            color: header.dimmed ? DS.textSecondary : DS.textPrimary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "tunerHeaderSubtitle"
            width: parent.width
            text: header.subtitle
            font: DS.font(11)
            color: header.dimmed ? DS.white28 : DS.textTertiary
            wrapMode: Text.WordWrap
        }
    }
    Item {
        id: trailingSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        width: implicitWidth
        height: implicitHeight
    }
}
