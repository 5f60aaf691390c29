import QtQuick
import Kelvara.DesignSystem
import Kelvara.Export

// Whether the export's estimated size fits the destination's free space: green with both
// figures, or amber with the estimate alone. Advice only; it never blocks the export.
ContinuousRect {
    id: banner

    property real estimatedMB: 0
    property real availableGB: 0
    property bool isOK: true

    readonly property color hue: isOK ? DS.success : DS.warning
    readonly property string headline: ExportFormat.bannerHeadline(estimatedMB, availableGB, isOK)

    implicitHeight: row.implicitHeight + 20
    radius: 8
    fillColor: Qt.rgba(hue.r, hue.g, hue.b, 0.14)
    borderColor: Qt.rgba(hue.r, hue.g, hue.b, 0.30)
    borderWidth: 1

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        DSSymbol {
            objectName: "bannerSymbol"
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            size: 16
            name: banner.isOK ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
            color: banner.hue
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "bannerHeadline"
                text: banner.headline
                font: DS.font(12.5, Font.DemiBold)
                color: DS.textPrimary
            }
            Text {
                objectName: "bannerFootnote"
                text: ExportFormat.bannerFootnote()
                font: DS.font(11)
                color: DS.textTertiary
            }
        }
    }
}
