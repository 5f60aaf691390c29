import QtQuick
import Kelvara.DesignSystem
import Kelvara.Processing

// One pass of the chain: its state badge, title and subtitle, what it is doing with its
// percentage and bar, and its time left. `row` is one element of PassChainModel.rows.
ElevatedCard {
    id: card

    property var row: ({})

    readonly property string state_: row.state || "upcoming"
    readonly property bool upcoming: state_ === "upcoming"
    readonly property string mark: state_ === "completed" ? "checkmark"
                                 : state_ === "failed" ? "xmark"
                                 : state_ === "active" && row.isPaused ? "pause.fill" : ""

    objectName: "passRow:" + (row.pass || "")
    radius: 8
    opacity: upcoming ? 0.55 : 1
    padding: 15

    contentItem: Item {
        implicitHeight: Math.max(28, titles.implicitHeight, progressColumn.implicitHeight)

        // Active rows are tinted; the others show the card alone.
        ContinuousRect {
            anchors.fill: parent
            anchors.margins: -15
            radius: 8
            visible: card.state_ === "active"
            fillColor: DS.accentSoft
        }

        ContinuousRect {
            id: badge
            objectName: "passBadge"
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            capsule: true
            borderWidth: 1
            fillColor: card.state_ === "completed" ? DS.successSoft
                     : card.state_ === "failed" ? DS.dangerSoft
                     : card.state_ === "active" ? DS.accentSoft : DS.white04
            borderColor: card.state_ === "completed" ? DS.success
                       : card.state_ === "failed" ? DS.danger
                       : card.state_ === "active" ? DS.accentBorder : DS.white10

            Text {
                objectName: "passIndex"
                anchors.centerIn: parent
                visible: card.upcoming
                text: String(card.row.index || "")
                font: DS.font(11, Font.Bold)
                color: DS.white28
            }
            Spinner {
                objectName: "passSpinner"
                anchors.centerIn: parent
                visible: card.state_ === "active" && !card.row.isPaused
                width: 12
                height: 12
            }
            DSSymbol {
                objectName: "passMark"
                anchors.centerIn: parent
                visible: card.mark !== ""
                name: card.mark
                size: card.mark === "pause.fill" ? 9 : 10
                width: card.mark === "pause.fill" ? 9 : 10
                height: width
                weight: "bold"
                color: card.state_ === "completed" ? DS.success : card.state_ === "failed" ? DS.danger : DS.accent
            }
        }

        Column {
            id: titles
            x: badge.width + 14
            width: 220
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "passTitle"
                width: parent.width
                elide: Text.ElideRight
                text: card.row.title || ""
                font: DS.font(13, Font.DemiBold)
                color: card.upcoming ? DS.textTertiary : DS.textPrimary
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: card.row.subtitle || ""
                font: DS.font(11)
                color: DS.textTertiary
            }
        }

        Item {
            id: progressColumn
            anchors.left: titles.right
            anchors.leftMargin: 14
            anchors.right: timeText.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: card.upcoming ? waiting.implicitHeight : details.implicitHeight
            height: implicitHeight

            Text {
                id: waiting
                objectName: "passWaiting"
                visible: card.upcoming
                width: parent.width
                text: qsTr("Waiting…")
                font: DS.font(12)
                color: DS.textTertiary
            }
            Column {
                id: details
                visible: !card.upcoming
                width: parent.width
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(itemText.implicitHeight, percent.implicitHeight)
                    Text {
                        id: itemText
                        objectName: "passItem"
                        anchors.left: parent.left
                        anchors.right: percent.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.row.itemText || ""
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: DS.font(12)
                        color: DS.textSecondary
                    }
                    Text {
                        id: percent
                        objectName: "passPercent"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.row.percentText || ""
                        font: DS.monoFont(11)
                        color: DS.textTertiary
                    }
                }
                DSProgressBar {
                    objectName: "passBar"
                    width: parent.width
                    barHeight: 3
                    progress: card.row.progress || 0
                    fillColor: card.state_ === "completed" ? Qt.rgba(DS.success.r, DS.success.g, DS.success.b, 0.8) : DS.accent
                }
            }
        }

        Text {
            id: timeText
            objectName: "passTime"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            horizontalAlignment: Text.AlignRight
            text: card.row.timeText || ""
            font: DS.monoFont(11)
            color: DS.textTertiary
        }
    }
}
