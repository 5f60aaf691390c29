import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Settings

// The Storage tab of the settings panel: the total, the file-manager button for the artifact
// folder, one row per video folder with its size and actions, and the two confirmations. Layout
// only: texts, rows and the confirmation state are StorageSettingsTabModel's.
Item {
    id: tab
    objectName: "storageSettingsTab"

    property alias services: tabModel.services
    readonly property StorageSettingsTabModel model: StorageSettingsTabModel {
        id: tabModel
        objectName: "storageTabModel"
    }

    Component.onCompleted: if (visible) tabModel.appear()
    onVisibleChanged: if (visible) tabModel.appear()

    Rectangle {
        anchors.fill: parent
        color: DS.bg0
    }

    ScrollView {
        id: scroll
        objectName: "storageScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Item {
            width: scroll.availableWidth
            implicitHeight: column.implicitHeight + 48

            ColumnLayout {
                id: column
                objectName: "storageColumn"
                x: 32
                y: 24
                width: Math.min(parent.width - 64, 720)
                spacing: 18
                visible: tabModel.hasViewModel

                StorageSettingsGroup {
                    objectName: "storageGroup"
                    label: qsTr("Storage")
                    Layout.fillWidth: true

                    StorageSettingsRow {
                        objectName: "totalUsedRow"
                        label: qsTr("Total used")
                        sub: qsTr("Rendered clips and analysis stored in Kelvara’s data folder.")
                        showDivider: true
                        Text {
                            objectName: "totalUsedText"
                            text: tabModel.totalText
                            font: DS.monoFont(12)
                            color: DS.textSecondary
                        }
                    }
                    StorageSettingsRow {
                        objectName: "clipFilesRow"
                        label: qsTr("Clip files")
                        sub: qsTr("Exported clips are copies — Kelvara keeps each clip’s original so you can re-export or preview without re-rendering. Reclaim space below anytime; clips re-render locally with no credits.")
                        StorageOutlinedButton {
                            objectName: "revealBaseFolderButton"
                            text: qsTr("Reveal in File Manager")
                            onClicked: tabModel.revealBaseFolder()
                        }
                    }
                }

                StorageSettingsGroup {
                    objectName: "byVideoGroup"
                    label: qsTr("By video")
                    Layout.fillWidth: true

                    Repeater {
                        model: tabModel.rows
                        delegate: StorageSettingsRow {
                            id: videoRow
                            required property var modelData
                            required property int index
                            objectName: modelData.isPlaceholder ? "noStoredClipsRow" : "videoRow" + index
                            label: modelData.label
                            sub: modelData.sub
                            showDivider: modelData.showDivider

                            Row {
                                visible: !videoRow.modelData.isPlaceholder
                                spacing: 10
                                Text {
                                    objectName: "rowSizeText"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: videoRow.modelData.sizeText || ""
                                    font: DS.monoFont(12)
                                    color: DS.textSecondary
                                }
                                StorageRowMenuButton {
                                    objectName: "rowMenuButton"
                                    anchors.verticalCenter: parent.verticalCenter
                                    destructiveText: videoRow.modelData.destructiveEntry || ""
                                    onRevealChosen: tabModel.revealRow(videoRow.modelData.videoId)
                                    onDestructiveChosen: videoRow.modelData.isOrphan
                                                         ? tabModel.requestDelete(videoRow.modelData.videoId)
                                                         : tabModel.requestReclaim(videoRow.modelData.videoId)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    StorageConfirmDialog {
        objectName: "reclaimDialog"
        title: qsTr("Reclaim render files?")
        message: tabModel.reclaimMessage
        confirmText: qsTr("Reclaim render files")
        shown: tabModel.reclaimDialogOpen
        onConfirmed: tabModel.confirmReclaim()
        onDismissed: tabModel.dismissReclaim()
    }

    StorageConfirmDialog {
        objectName: "deleteDialog"
        title: qsTr("Delete orphaned files?")
        message: qsTr("Permanently deletes analysis files no longer linked to your library. This can't be undone.")
        confirmText: tabModel.deleteButtonText
        shown: tabModel.deleteDialogOpen
        onConfirmed: tabModel.confirmDelete()
        onDismissed: tabModel.dismissDelete()
    }
}
