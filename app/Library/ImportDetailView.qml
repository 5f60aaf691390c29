import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Shell
import Kelvara.Account
import Kelvara.Library

// The detail pane in which the user prepares one analysis: the drop zone for new files, or the
// video's metadata, the analysis options, the credit line and Analyze. It runs nothing itself:
// Analyze hands the chosen options to `startProcessingCallback` (after a sign-in when signed
// out). The state and every decision are the controller's.
Item {
    id: page
    objectName: "importDetailView"

    // Inputs from the router.
    property var video: undefined
    property QtObject libraryViewModel: null
    property bool isReanalyze: false
    property string blockedBy: ""
    property var cancelCallback: null
    property var startProcessingCallback: null

    readonly property alias controller: controller

    /// Another video is being analysed: the amber notice here and on the restyle panel.
    component BusyNotice: Item {
        id: notice
        property string videoTitle
        implicitWidth: noticeRow.implicitWidth + 24
        implicitHeight: noticeRow.implicitHeight + 20
        ContinuousRect {
            anchors.fill: parent
            radius: 14
            fillColor: DS.warningSoft
            borderColor: Qt.rgba(245 / 255, 158 / 255, 11 / 255, 0.28)
            borderWidth: 1
        }
        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 8
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                name: "clock"
                size: 11
                weight: "semibold"
                color: DS.warning
            }
            Text {
                objectName: "busyNoticeText"
                text: qsTr("Analyzing “%1” — wait for it to finish before starting a new analysis.").arg(notice.videoTitle)
                font: DS.font(12)
                color: DS.textSecondary
            }
        }
    }

    ImportDetailController {
        id: controller
        objectName: "importDetailController"
        video: page.video
        libraryViewModel: page.libraryViewModel
        isReanalyze: page.isReanalyze
        blockedBy: page.blockedBy
        hasCancel: typeof page.cancelCallback === "function"
        signedIn: App.isSignedIn
        balance: App.entitlement ? App.entitlement.balance : 0
        onStartProcessingRequested: options => {
            if (typeof page.startProcessingCallback === "function") page.startProcessingCallback(options)
        }
        onCancelRequested: if (typeof page.cancelCallback === "function") page.cancelCallback()
    }

    // The backdrop: the page colour with an accent glow at the top.
    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }
    Canvas {
        objectName: "importBackdropGlow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 600
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const glow = ctx.createRadialGradient(width / 2, 0, 0, width / 2, 0, 520)
            glow.addColorStop(0, Qt.rgba(20 / 255, 184 / 255, 166 / 255, 0.12))
            glow.addColorStop(1, Qt.rgba(20 / 255, 184 / 255, 166 / 255, 0))
            ctx.fillStyle = glow
            ctx.fillRect(0, 0, width, height)
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        Item {
            width: scroll.availableWidth
            implicitHeight: content.implicitHeight + 64

            ColumnLayout {
                id: content
                y: 32
                width: Math.min(980, parent.width - 80)
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 24

                // Header.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    DSEyebrow {
                        text: qsTr("ON-DEVICE · AI")
                        icon: "sparkles"
                        pill: true
                        color: DS.accent
                    }
                    Text {
                        objectName: "importTitle"
                        text: page.isReanalyze ? qsTr("Re-analyze video") : qsTr("Import a video")
                        font: DS.font(28, Font.Bold, -0.56)
                        color: DS.textPrimary
                    }
                    Text {
                        objectName: "importSubtitle"
                        Layout.fillWidth: true
                        text: controller.subtitle
                        font: DS.font(13)
                        color: DS.textTertiary
                        wrapMode: Text.WordWrap
                    }
                }

                DropZoneView {
                    id: dropZone
                    objectName: "dropZone"
                    visible: !controller.hasVideo
                    Layout.fillWidth: true
                    onIsActiveChanged: controller.isDroppingFiles = isActive
                    onFilesDropped: urls => controller.importFiles(urls)
                    onBrowseRequested: controller.isFileDialogPresented = true
                }

                MetadataPanel {
                    objectName: "metadataPanel"
                    visible: controller.hasVideo
                    Layout.fillWidth: true
                    video: page.video
                }

                Loader {
                    // Made for the video (its duration field starts from the video's options).
                    objectName: "analysisOptionsLoader"
                    active: controller.hasVideo
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: AnalysisOptionsPanel {
                        objectName: "analysisOptionsPanel"
                        options: controller
                    }
                }

                // The credit line.
                RowLayout {
                    visible: controller.hasVideo
                    Layout.fillWidth: true
                    spacing: 8
                    Item {
                        objectName: "creditChip"
                        implicitWidth: chipText.implicitWidth + 16
                        implicitHeight: 20
                        ContinuousRect {
                            objectName: "creditChipSurface"
                            anchors.fill: parent
                            capsule: true
                            fillColor: controller.outOfCreditsLook ? DS.warningSoft : Qt.rgba(1, 1, 1, 0.05)
                            borderColor: controller.outOfCreditsLook ? Qt.rgba(245 / 255, 158 / 255, 11 / 255, 0.28) : DS.white10
                            borderWidth: 1
                        }
                        Text {
                            id: chipText
                            objectName: "creditChipText"
                            anchors.centerIn: parent
                            text: controller.creditChipText
                            font: DS.font(11, Font.DemiBold)
                            color: controller.outOfCreditsLook ? DS.warning : DS.textSecondary
                        }
                    }
                    Text {
                        objectName: "priceText"
                        text: controller.priceText
                        font: DS.font(11)
                        color: DS.textTertiary
                    }
                    Item { Layout.fillWidth: true }
                }

                BusyNotice {
                    objectName: "busyNotice"
                    visible: controller.hasVideo && page.blockedBy !== ""
                    videoTitle: page.blockedBy
                }

                // Cancel (or Discard) and Analyze.
                RowLayout {
                    visible: controller.hasVideo
                    Layout.fillWidth: true
                    spacing: 10
                    Item { Layout.fillWidth: true }
                    SecondaryButton {
                        objectName: "cancelButton"
                        text: controller.hasCancel ? qsTr("Cancel") : qsTr("Discard")
                        implicitHeight: 38
                        horizontalPadding: 16
                        font: DS.font(13, Font.Medium)
                        onClicked: controller.cancelOrDiscard()
                    }
                    Item {
                        implicitWidth: analyzeButton.implicitWidth
                        implicitHeight: analyzeButton.implicitHeight
                        HoverHandler { id: analyzeHover }
                        ToolTip.visible: analyzeHover.hovered && controller.analyzeHelp !== ""
                        ToolTip.text: controller.analyzeHelp
                        AccentCTAButton {
                            id: analyzeButton
                            objectName: "analyzeButton"
                            text: page.isReanalyze ? qsTr("Re-analyze") : qsTr("Analyze")
                            enabled: controller.analyzeEnabled
                            opacity: enabled ? 1.0 : 0.5
                            implicitHeight: 38
                            horizontalPadding: 20
                            font: DS.font(13, Font.DemiBold)
                            contentItem: Row {
                                spacing: 6
                                DSSymbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 13
                                    height: 13
                                    name: "wand.and.stars"
                                    size: 13
                                    weight: "semibold"
                                    color: DS.onAccent
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: analyzeButton.text
                                    font: analyzeButton.font
                                    color: DS.onAccent
                                }
                            }
                            onClicked: controller.analyze()
                        }
                    }
                }
            }
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "importFileDialog"
        title: qsTr("Choose videos")
        fileMode: FileDialog.OpenFiles
        // Found when the dialog opens, not when it is made: the page may get its window later.
        parentWindow: page.Window.window
        nameFilters: [qsTr("Video files (*.mp4 *.m4v *.mov *.qt *.avi *.mkv)"), qsTr("All files (*)")]
        visible: controller.isFileDialogPresented
        onAccepted: {
            controller.isFileDialogPresented = false
            controller.importFiles(selectedFiles)
        }
        onRejected: controller.isFileDialogPresented = false
    }

    // Analyze while signed out: the sign-in comes first.
    Popup {
        id: gate
        objectName: "analyzeGate"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.NoAutoClose
        visible: controller.showAnalyzeGate && controller.hasVideo
        background: null
        contentItem: Loader {
            active: gate.visible
            sourceComponent: AnalyzeSignInSheet {
                account: App.account
                onVerified: controller.handleSignInVerified()
                onCancelled: controller.cancelAnalyzeGate()
            }
        }
    }
}
