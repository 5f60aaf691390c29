import QtQuick
import Kelvara.DesignSystem
import Kelvara.Processing

// One job of the queue: the video's swatch, "Video" over how far it has come, and its pill.
// `job` is {videoId, currentPass, status} with raw names. No action.
Rectangle {
    id: row

    property var job: ({})

    readonly property bool running: job && job.status === "running"

    implicitHeight: 44
    color: running ? Qt.rgba(1, 159 / 255, 10 / 255, 0.04) : "transparent"

    ContinuousRect {
        id: swatch
        objectName: "queueSwatch"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 24
        radius: 4
        readonly property var palette: DS.placeholderPalette(DS.placeholderPaletteIndex(row.job ? row.job.videoId : ""))
        fillColor: palette.length > 0 ? palette[0] : DS.bg3
        fillBottomColor: palette.length > 0 ? palette[palette.length - 1] : DS.bg3
        fillDiagonal: true
    }
    Column {
        anchors.left: swatch.right
        anchors.leftMargin: 12
        anchors.right: pill.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        Text {
            width: parent.width
            text: qsTr("Video")
            elide: Text.ElideRight
            font: DS.font(12.5, Font.Medium)
            color: DS.textPrimary
        }
        Text {
            objectName: "queuePasses"
            text: ProcessingFormat.passesText(row.job ? row.job.currentPass : "")
            font: DS.font(11)
            color: DS.textTertiary
        }
    }
    StatusPill {
        id: pill
        objectName: "queuePill"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        status: ProcessingFormat.queuePillStatus(row.job ? row.job.status : "")
    }
}
