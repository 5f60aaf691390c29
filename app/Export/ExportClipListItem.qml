import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// One clip of the export list: checkbox, 9:16 thumbnail, tagline, time line with the quality
// meter, the clip's progress bar during a run, and the status column ("Ready", "30%", SAVED).
// It keeps nothing: every value comes from the list's roles; the checkbox reports `toggled`.
Item {
    id: row

    property string clipId: ""
    property string videoId: ""
    property string title: ""
    property string timeRange: ""
    property string lengthText: ""
    property bool hasScore: false
    property string tier: ""
    property url thumbnailUrl
    property bool isSelected: false
    property bool isExporting: false
    property var progress: undefined
    property bool clipIsDone: false
    property string status: "ready"
    property string statusText: ""
    property bool showBar: false
    property bool dimmed: false

    signal toggled()

    implicitHeight: content.implicitHeight + 20

    Item {
        id: dimmable
        objectName: "rowContent"
        anchors.fill: parent
        opacity: row.dimmed ? 0.4 : 1

        Row {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            T.AbstractButton {
                id: checkbox
                objectName: "rowCheckbox"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                enabled: !row.isExporting
                checkable: false
                checked: row.isSelected
                Accessible.role: Accessible.CheckBox
                Accessible.name: row.title !== "" ? row.title : row.timeRange
                Accessible.checkable: true
                Accessible.checked: row.isSelected
                onClicked: row.toggled()
                ContinuousRect {
                    anchors.fill: parent
                    radius: 4
                    fillColor: row.isSelected ? DS.accent : "transparent"
                    borderColor: row.isSelected ? DS.accent : DS.white16
                    borderWidth: 1.5
                }
                DSSymbol {
                    anchors.centerIn: parent
                    visible: row.isSelected
                    width: 11
                    height: 11
                    size: 11
                    weight: "bold"
                    name: "checkmark"
                    color: DS.onAccent
                }
            }

            ThumbFrame {
                objectName: "rowThumb"
                anchors.verticalCenter: parent.verticalCenter
                width: 60
                height: 60 / 0.5625
                imagePath: row.thumbnailUrl
                palette: DS.placeholderPalette(Math.max(0, DS.placeholderPaletteIndex(row.videoId)))
                seed: DS.placeholderSeed(row.clipId)
                ratio: 0.5625
                cornerRadius: 6
            }

            Column {
                id: texts
                anchors.verticalCenter: parent.verticalCenter
                width: content.width - 18 - 60 - 70 - 4 * content.spacing - 4
                spacing: 3
                Text {
                    objectName: "rowTitle"
                    visible: row.title !== ""
                    width: parent.width
                    text: row.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: DS.font(12.5, Font.Medium)
                    color: DS.textPrimary
                }
                Row {
                    spacing: 6
                    Text {
                        objectName: "rowTimeRange"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.timeRange
                        font: DS.monoFont(10.5)
                        color: DS.textTertiary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u00B7"
                        font: DS.font(10.5)
                        color: DS.textTertiary
                    }
                    Text {
                        objectName: "rowLength"
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.lengthText
                        font: DS.monoFont(10.5)
                        color: DS.textTertiary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.hasScore
                        text: "\u00B7"
                        font: DS.font(10.5)
                        color: DS.textTertiary
                    }
                    RecommendationMeter {
                        objectName: "rowMeter"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.hasScore
                        tier: row.tier !== "" ? row.tier : "fair"
                        style: "inline"
                    }
                }
                Item {
                    objectName: "rowProgressBar"
                    visible: row.showBar
                    width: parent.width
                    height: 6
                    ContinuousRect {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 3
                        capsule: true
                        fillColor: Qt.rgba(1, 1, 1, 0.08)
                    }
                    ContinuousRect {
                        objectName: "rowProgressFill"
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        height: 3
                        width: Math.max(0, parent.width * (row.progress === undefined ? 0 : row.progress))
                        visible: width > 0.5
                        capsule: true
                        fillColor: row.clipIsDone ? DS.success : DS.accent
                        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                    }
                }
            }

            Item {
                objectName: "rowStatus"
                anchors.verticalCenter: parent.verticalCenter
                width: 70
                height: 18
                ContinuousRect {
                    objectName: "savedChip"
                    visible: row.status === "saved"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: savedRow.implicitWidth + 14
                    height: 18
                    capsule: true
                    fillColor: Qt.rgba(DS.success.r, DS.success.g, DS.success.b, 0.14)
                    borderColor: Qt.rgba(DS.success.r, DS.success.g, DS.success.b, 0.28)
                    borderWidth: 1
                    Row {
                        id: savedRow
                        anchors.centerIn: parent
                        spacing: 4
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9
                            height: 9
                            size: 9
                            weight: "bold"
                            name: "checkmark"
                            color: DS.success
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.statusText
                            font: DS.font(10.5, Font.DemiBold, 0.2)
                            color: DS.success
                        }
                    }
                }
                Text {
                    objectName: "statusText"
                    visible: row.status !== "saved"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.statusText
                    font: row.status === "percent" ? DS.monoFont(11) : DS.font(11)
                    color: DS.textTertiary
                }
            }
        }
    }

    // The hairline is never dimmed with the row.
    Rectangle {
        objectName: "rowHairline"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: DS.white06
    }
}
