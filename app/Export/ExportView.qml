import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as C
import QtQuick.Dialogs
import Kelvara.DesignSystem
import Kelvara.Export

// The export screen for one video's finished clips: the clip list to pick from, the output
// folder and still option, the summary and the Export action with its progress and result. The
// router shows it in place of the clip list and gives it the clips, the title and Back. Its
// model lives as long as the screen; a run under way when Back is pressed still finishes.
Item {
    id: view
    objectName: "exportView"

    // Inputs from the router.
    property var candidates
    property int candidateCount: 0
    property string videoTitle: ""
    property var backCallback: null

    readonly property alias viewModel: vm
    readonly property int selected: vm.selectedCount
    readonly property int total: vm.candidateCount

    ExportViewModel {
        id: vm
        objectName: "exportViewModel"
        candidates: view.candidates
    }

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 18

        // ---- Left: header, disk banner, clip list --------------------------------------------
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                C.Button {
                    objectName: "backButton"
                    flat: true
                    padding: 0
                    background: null
                    Accessible.name: qsTr("Back")
                    contentItem: Row {
                        spacing: 4
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 11
                            height: 11
                            size: 11
                            weight: "semibold"
                            name: "chevron.left"
                            color: DS.textSecondary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Back")
                            font: DS.font(12, Font.Medium)
                            color: DS.textSecondary
                        }
                    }
                    onClicked: if (view.backCallback) view.backCallback()
                }
                Column {
                    spacing: 1
                    Text {
                        text: qsTr("Export")
                        font: DS.font(17, Font.DemiBold, -0.17)
                        color: DS.textPrimary
                    }
                    Text {
                        objectName: "exportSubtitle"
                        text: ExportFormat.subtitle(view.videoTitle, view.selected)
                        font: DS.font(11.5)
                        color: DS.textTertiary
                    }
                }
                Item { Layout.fillWidth: true }
                GhostSmButton {
                    objectName: "selectAllButton"
                    text: qsTr("Select all")
                    onClicked: vm.selectAll()
                }
                GhostSmButton {
                    objectName: "clearButton"
                    text: qsTr("Clear")
                    onClicked: vm.clearSelection()
                }
            }

            DiskSpaceCheckBanner {
                objectName: "diskSpaceBanner"
                Layout.fillWidth: true
                estimatedMB: vm.estimatedSizeMB
                availableGB: vm.availableSpaceGB
                isOK: vm.diskSpaceOK
            }

            ContinuousRect {
                objectName: "clipListCard"
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 10
                fillColor: DS.bg2
                borderColor: DS.white10
                borderWidth: 1
                clip: true

                Item {
                    id: listHeader
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 36
                    Text {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Clips to export")
                        font: DS.font(12, Font.DemiBold, 0.12)
                        color: DS.textSecondary
                    }
                    Text {
                        objectName: "listCount"
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: ExportFormat.listCount(view.selected, view.total)
                        font: DS.monoFont(11)
                        color: DS.textTertiary
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: DS.white06
                    }
                }

                ListView {
                    id: list
                    objectName: "clipList"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: listHeader.bottom
                    anchors.bottom: parent.bottom
                    anchors.margins: 1
                    clip: true
                    model: vm.rows
                    // No highlight is drawn: the default, empty one can chase the current row without end once rows change.
                    highlightFollowsCurrentItem: false
                    boundsBehavior: Flickable.StopAtBounds
                    C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }
                    delegate: ExportClipListItem {
                        required property var model
                        objectName: "exportRow:" + model.clipId
                        width: ListView.view.width
                        clipId: model.clipId
                        videoId: model.videoId
                        title: model.title
                        timeRange: model.timeRange
                        lengthText: model.lengthText
                        hasScore: model.hasScore
                        tier: model.tier
                        thumbnailUrl: model.thumbnailUrl
                        isSelected: model.isSelected
                        progress: model.progress
                        clipIsDone: model.clipIsDone
                        status: model.status
                        statusText: model.statusText
                        showBar: model.showBar
                        dimmed: model.dimmed
                        isExporting: vm.isExporting
                        onToggled: vm.toggleSelection(clipId)
                    }
                }
            }
        }

        // ---- Right: output, summary, action, shortcut hint ----------------------------------
        ColumnLayout {
            Layout.preferredWidth: 360
            Layout.maximumWidth: 360
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: 12

            ContinuousRect {
                objectName: "outputCard"
                Layout.fillWidth: true
                implicitHeight: output.implicitHeight + 28
                radius: 10
                fillColor: DS.bg2
                borderColor: DS.white10
                borderWidth: 1
                ColumnLayout {
                    id: output
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 10
                    Text {
                        Layout.bottomMargin: -2
                        text: qsTr("OUTPUT")
                        font: DS.font(11, Font.DemiBold, 0.66)
                        color: DS.textTertiary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: qsTr("Preset")
                            font: DS.font(11)
                            color: DS.textTertiary
                        }
                        ExportField {
                            Layout.fillWidth: true
                            text: qsTr("1080×1920 · H.264")
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: qsTr("Destination")
                            font: DS.font(11)
                            color: DS.textTertiary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            ExportField {
                                objectName: "destinationField"
                                Layout.fillWidth: true
                                mono: true
                                elide: Text.ElideMiddle
                                text: vm.destinationPath !== "" ? vm.destinationPath : qsTr("Not set")
                            }
                            GhostSmButton {
                                objectName: "folderButton"
                                symbol: "folder"
                                text: qsTr("Choose folder")
                                onClicked: folderDialog.open()
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        DSToggle {
                            objectName: "autoThumbnailToggle"
                            Layout.alignment: Qt.AlignTop
                            text: qsTr("Auto thumbnail")
                            isOn: vm.autoThumbnail
                            onEdited: value => vm.autoThumbnail = value
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                text: qsTr("Auto thumbnail")
                                font: DS.font(12.5, Font.Medium)
                                color: DS.textPrimary
                            }
                            Text {
                                width: parent.width
                                text: qsTr("Use highest-confidence keyframe")
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                font: DS.font(11)
                                color: DS.textTertiary
                            }
                        }
                    }
                }
            }

            ContinuousRect {
                objectName: "summaryCard"
                Layout.fillWidth: true
                implicitHeight: summary.implicitHeight + 28
                radius: 10
                fillColor: DS.bg2
                borderColor: DS.white10
                borderWidth: 1
                Column {
                    id: summary
                    anchors.fill: parent
                    anchors.margins: 14
                    Text {
                        bottomPadding: 8
                        text: qsTr("SUMMARY")
                        font: DS.font(11, Font.DemiBold, 0.66)
                        color: DS.textTertiary
                    }
                    Repeater {
                        model: [
                            { key: "clips", label: qsTr("Clips"), value: String(view.selected) },
                            { key: "duration", label: qsTr("Total duration"), value: ExportFormat.totalDuration(vm.totalDurationSeconds) },
                            { key: "size", label: qsTr("Est. file size"), value: ExportFormat.fileSizeText(vm.estimatedSizeMB) },
                            { key: "time", label: qsTr("Est. time"), value: ExportFormat.estimatedTimeText(view.selected) }
                        ]
                        delegate: Item {
                            required property var modelData
                            width: summary.width
                            height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 8
                            Text {
                                id: labelText
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                font: DS.font(12)
                                color: DS.textTertiary
                            }
                            Text {
                                id: valueText
                                objectName: "summary:" + modelData.key
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.value
                                font: DS.monoFont(12)
                                color: DS.textPrimary
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "actionArea"
                Layout.fillWidth: true
                spacing: 8

                ContinuousRect {
                    objectName: "errorBanner"
                    visible: vm.exportError !== ""
                    Layout.fillWidth: true
                    implicitHeight: errorRow.implicitHeight + 16
                    radius: 8
                    fillColor: Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.14)
                    borderColor: Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.28)
                    borderWidth: 1
                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.topMargin: 8
                        anchors.bottomMargin: 8
                        spacing: 7
                        DSSymbol {
                            Layout.alignment: Qt.AlignTop
                            width: 12
                            height: 12
                            size: 12
                            name: "exclamationmark.triangle.fill"
                            color: DS.danger
                        }
                        Text {
                            objectName: "errorText"
                            Layout.fillWidth: true
                            text: vm.exportError
                            wrapMode: Text.Wrap
                            font: DS.font(12, Font.Medium)
                            color: DS.textPrimary
                        }
                    }
                }

                WideBar {
                    objectName: "exportButton"
                    visible: !vm.isExporting && !vm.exportDone
                    Layout.fillWidth: true
                    enabled: view.selected > 0
                    opacity: enabled ? 1 : 0.4
                    fill: DS.accent
                    symbol: "square.and.arrow.up"
                    text: ExportFormat.exportButtonText(view.selected)
                    textColor: DS.onAccent
                    textWeight: Font.DemiBold
                    onClicked: vm.startExport()
                }

                WideBar {
                    objectName: "exportingBar"
                    visible: vm.isExporting
                    Layout.fillWidth: true
                    enabled: false
                    fill: DS.bg3
                    outline: DS.white10
                    busy: true
                    text: qsTr("Exporting…")
                    textColor: DS.textSecondary
                }

                ContinuousRect {
                    objectName: "completionCard"
                    visible: !vm.isExporting && vm.exportDone
                    Layout.fillWidth: true
                    implicitHeight: doneRow.implicitHeight + 24
                    radius: 10
                    fillColor: Qt.rgba(DS.success.r, DS.success.g, DS.success.b, 0.14)
                    borderColor: Qt.rgba(DS.success.r, DS.success.g, DS.success.b, 0.30)
                    borderWidth: 1
                    Row {
                        id: doneRow
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            size: 16
                            name: "checkmark.circle.fill"
                            color: DS.success
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Text {
                                text: qsTr("Export complete")
                                font: DS.font(12.5, Font.DemiBold)
                                color: DS.textPrimary
                            }
                            Text {
                                objectName: "completionText"
                                text: ExportFormat.completionText(vm.completedCount, vm.destinationName)
                                font: DS.font(11)
                                color: DS.textTertiary
                            }
                        }
                    }
                }

                WideBar {
                    objectName: "revealButton"
                    visible: !vm.isExporting && vm.exportDone
                    Layout.fillWidth: true
                    fill: "transparent"
                    outline: DS.white10
                    symbol: "folder"
                    text: qsTr("Show in Files")
                    textColor: DS.textPrimary
                    onClicked: vm.revealInFileManager()
                }
            }

            Row {
                objectName: "shortcutHint"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                spacing: 6
                ExportKeyboardBadge {
                    objectName: "shortcutBadge"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ExportFormat.exportShortcutText()
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Export")
                    font: DS.font(10.5)
                    color: DS.textTertiary
                }
            }

            Item { Layout.fillHeight: true }
        }
    }

    FolderDialog {
        id: folderDialog
        objectName: "exportFolderDialog"
        // Found when the dialog opens, not when it is made: the page may get its window later.
        parentWindow: view.Window.window
        currentFolder: vm.destinationUrl
        onAccepted: vm.chooseDestination(selectedFolder)
    }
}
