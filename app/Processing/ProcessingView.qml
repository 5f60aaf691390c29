import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Shell
import Kelvara.Processing

// The processing screen: the run of one video, started, attached to or restyled once per
// showing (ProcessingScreenController), drawn from its view model. Inputs as the router gives
// them: the video, the run's options (with "startMode"), and its two callbacks.
Rectangle {
    id: root
    objectName: "processingView"

    property var video
    property var options: ({})
    property var cancelCallback: null
    property var recoverWithLanguageCallback: null

    readonly property alias viewModel: vm
    readonly property alias controller: screen

    color: DS.bg1

    ProcessingViewModel {
        id: vm
        objectName: "processingViewModel"
    }
    ProcessingScreenController {
        id: screen
        objectName: "processingScreen"
        viewModel: vm
        video: root.video
        options: root.options
        entitlement: App.entitlement
        onRecoveryShownChanged: recoverySheet.follow()
    }
    Component.onCompleted: screen.appear()
    Component.onDestruction: screen.disappear()

    // The timer line's clock, from the first showing of the line.
    Timer {
        interval: 1000
        repeat: true
        running: screen.started
        onTriggered: screen.refreshTimerText()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 56 + 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AlwaysOn }

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 28
            width: Math.min(1100, flick.width - 72)
            spacing: 24
            // What the pane shows below the column's top padding and above its bottom one.
            readonly property real viewportHeight: flick.height - 56

            // ---- Header ----
            RowLayout {
                objectName: "header"
                width: parent.width
                spacing: 12
                Column {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: 4
                    DSEyebrow {
                        objectName: "processingEyebrow"
                        text: qsTr("ANALYZING · CLOUD LLM")
                        color: DS.accent
                    }
                    Text {
                        objectName: "processingTitle"
                        width: parent.width
                        text: screen.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: DS.font(24, Font.Bold)
                        color: DS.textPrimary
                    }
                    Text {
                        objectName: "processingSubtitle"
                        width: parent.width
                        text: screen.subtitle
                        elide: Text.ElideRight
                        font: DS.font(12)
                        color: DS.textTertiary
                    }
                }
                Row {
                    Layout.alignment: Qt.AlignTop
                    spacing: 10
                    SecondaryButton {
                        objectName: "pauseButton"
                        visible: screen.runControls === "pause"
                        text: qsTr("Pause")
                        horizontalPadding: 14
                        verticalPadding: 7
                        contentItem: RunControlLabel { icon: "pause.fill"; word: qsTr("Pause"); color: DS.textPrimary }
                        onClicked: screen.pause()
                    }
                    AccentCTAButton {
                        objectName: "resumeButton"
                        visible: screen.runControls === "resumeAndCancel"
                        text: qsTr("Resume")
                        horizontalPadding: 14
                        verticalPadding: 7
                        contentItem: RunControlLabel { icon: "play.fill"; word: qsTr("Resume"); color: DS.onAccent }
                        onClicked: screen.resume()
                    }
                    T.Button {
                        id: cancelRun
                        objectName: "cancelRunButton"
                        visible: screen.runControls === "resumeAndCancel"
                        text: qsTr("Cancel")
                        Accessible.name: text
                        horizontalPadding: 14
                        verticalPadding: 7
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        contentItem: RunControlLabel { icon: "xmark"; word: qsTr("Cancel"); color: DS.danger }
                        background: ContinuousRect {
                            radius: 8
                            fillColor: "transparent"
                            borderColor: Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.3)
                            borderWidth: 1
                        }
                        onClicked: if (root.cancelCallback) root.cancelCallback()
                    }
                }
            }

            // ---- Credit banner ----
            ContinuousRect {
                objectName: "creditBanner"
                visible: screen.creditBannerShown
                width: parent.width
                implicitHeight: bannerRow.implicitHeight + 24
                radius: 8
                fillColor: DS.warningSoft
                borderColor: Qt.rgba(DS.warning.r, DS.warning.g, DS.warning.b, 0.28)
                borderWidth: 1
                RowLayout {
                    id: bannerRow
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 10
                    DSSymbol {
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 1
                        name: "exclamationmark.triangle.fill"
                        size: 13
                        width: 13
                        height: 13
                        color: DS.warning
                    }
                    Column {
                        Layout.alignment: Qt.AlignTop
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            objectName: "creditBannerTitle"
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("Out of credits — top up to analyze.")
                            font: DS.font(12.5, Font.DemiBold)
                            color: DS.textPrimary
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("Exporting clips you’ve already generated still works — only new analysis is paused.")
                            font: DS.font(11.5)
                            color: DS.textTertiary
                        }
                    }
                    Item { Layout.minimumWidth: 8 }
                    T.Button {
                        objectName: "buyCreditsButton"
                        Layout.alignment: Qt.AlignTop
                        text: qsTr("Buy credits")
                        Accessible.name: text
                        leftPadding: 12
                        rightPadding: 12
                        implicitHeight: 28
                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                        contentItem: Text {
                            text: parent.text
                            font: DS.font(12, Font.DemiBold)
                            color: DS.onAccent
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: ContinuousRect { radius: 7; fillColor: DS.accent }
                        onClicked: screen.buyCredits()
                    }
                    T.Button {
                        id: dismissCredit
                        objectName: "dismissCreditButton"
                        Layout.alignment: Qt.AlignTop
                        text: qsTr("Dismiss")
                        Accessible.name: text
                        hoverEnabled: true
                        implicitWidth: 22
                        implicitHeight: 22
                        contentItem: Item {
                            DSSymbol {
                                anchors.centerIn: parent
                                name: "xmark"
                                size: 11
                                width: 11
                                height: 11
                                weight: "semibold"
                                color: DS.textTertiary
                            }
                        }
                        C.ToolTip.visible: hovered
                        C.ToolTip.delay: 600
                        C.ToolTip.text: text
                        onClicked: screen.dismissCreditWarning()
                    }
                }
            }

            // ---- Before the run is decided ----
            // Centred in the space the pane has left.
            Item {
                objectName: "initializing"
                visible: !screen.started
                width: parent.width
                height: Math.max(initializingColumn.implicitHeight + 48, column.viewportHeight - y)
                Column {
                    id: initializingColumn
                    anchors.centerIn: parent
                    spacing: 8
                    Spinner {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 22
                        height: 22
                    }
                    Text {
                        text: qsTr("Initializing...")
                        font: DS.font(12)
                        color: DS.textSecondary
                    }
                }
            }

            // ---- Progress card ----
            ElevatedCard {
                objectName: "progressCard"
                visible: screen.started
                width: parent.width
                radius: 14
                shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), radius: 10, x: 0, y: 4 })
                padding: 18
                contentItem: RowLayout {
                    spacing: 18
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                text: qsTr("Overall")
                                font: DS.font(13, Font.DemiBold)
                                color: DS.textPrimary
                            }
                            Item { Layout.fillWidth: true }
                            Text {
                                objectName: "overallPercent"
                                text: screen.percentText
                                font: DS.monoFont(12)
                                color: DS.textTertiary
                            }
                            Text {
                                text: "·"
                                font: DS.font(12)
                                color: DS.textTertiary
                            }
                            Text {
                                objectName: "timerText"
                                text: screen.timerText
                                font: DS.monoFont(12)
                                color: DS.textTertiary
                            }
                        }
                        DSProgressBar {
                            objectName: "overallBar"
                            Layout.fillWidth: true
                            barHeight: 6
                            progress: vm.overallDisplayProgress
                            fillColor: DS.accent
                            fillEndColor: DS.accentDeep
                            animated: vm.finishing
                        }
                    }
                    Rectangle {
                        Layout.preferredWidth: 1
                        Layout.preferredHeight: 44
                        color: DS.white06
                    }
                    Row {
                        objectName: "heroStats"
                        Layout.alignment: Qt.AlignTop
                        spacing: 24
                        Repeater {
                            model: screen.heroStats
                            delegate: HeroStat {
                                required property var modelData
                                required property int index
                                objectName: "heroStat:" + index
                                label: modelData.label
                                value: modelData.value
                                unit: modelData.unit
                                emphasized: modelData.emphasized
                            }
                        }
                    }
                }
            }

            // ---- Pausing notice ----
            ContinuousRect {
                objectName: "pausingNotice"
                visible: screen.started && screen.pausingNoticeShown
                width: parent.width
                implicitHeight: pausingRow.implicitHeight + 24
                radius: 6
                fillColor: DS.accentSoft
                borderColor: DS.accentBorder
                borderWidth: 1
                Row {
                    id: pausingRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 10
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 24
                        wrapMode: Text.Wrap
                        text: qsTr("Pausing — waiting for the current segment to finish so we don’t corrupt the index…")
                        font: DS.font(12.5)
                        color: DS.textPrimary
                    }
                }
            }

            // ---- Passes and the cloud's errors ----
            Column {
                visible: screen.started
                width: parent.width
                spacing: 8
                PipelinePassChain {
                    objectName: "passChain"
                    width: parent.width
                    currentPass: vm.currentPass
                    status: vm.status
                    passProgress: vm.passProgress
                    statusDetail: vm.statusDetail
                    clipProgress: vm.clipProgress
                    estimatedTimeRemaining: screen.remainingText
                }
                CloudErrorBanner {
                    objectName: "cloudErrorBanner"
                    visible: vm.cloudErrorMessage !== ""
                    width: parent.width
                    message: vm.cloudErrorMessage
                }
            }

            // Keeps the finished line at the bottom of the pane when the rest is shorter.
            Item {
                visible: screen.started
                width: parent.width
                height: Math.max(16, column.viewportHeight - y - 8 - finishedLine.height - column.spacing)
            }

            // ---- How the run ended ----
            Item {
                id: finishedLine
                objectName: "finishedLine"
                visible: screen.started && screen.finishedState !== ""
                width: parent.width
                height: screen.finishedState === "failed" ? failureCard.implicitHeight : endedLabel.implicitHeight

                Row {
                    id: endedLabel
                    objectName: screen.finishedState === "completed" ? "completedLine" : "degradedLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: screen.finishedState === "completed" || screen.finishedState === "degraded"
                    spacing: 6
                    readonly property color tint: screen.finishedState === "completed" ? DS.success : DS.warning
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: screen.finishedState === "completed" ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                        size: 14
                        width: 14
                        height: 14
                        color: endedLabel.tint
                    }
                    Text {
                        objectName: "finishedText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: screen.finishedState === "completed" ? qsTr("All passes complete") : screen.degradedText
                        font: DS.font(13, Font.DemiBold)
                        color: endedLabel.tint
                    }
                }

                Column {
                    id: failureCard
                    objectName: "failureCard"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width
                    visible: screen.finishedState === "failed"
                    spacing: 12
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "xmark.circle.fill"
                            size: 14
                            width: 14
                            height: 14
                            color: DS.danger
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Processing Failed")
                            font: DS.font(13, Font.DemiBold)
                            color: DS.danger
                        }
                    }
                    Text {
                        objectName: "failureDetail"
                        visible: vm.statusDetail !== ""
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: vm.statusDetail
                        font: DS.font(10)
                        color: DS.textTertiary
                    }
                    AccentCTAButton {
                        objectName: "retryButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Retry")
                        horizontalPadding: 20
                        verticalPadding: 8
                        font: DS.font(13, Font.DemiBold)
                        onClicked: screen.retry()
                    }
                }
            }
        }
    }

    // ---- Language recovery ----
    C.Popup {
        id: recoverySheet
        objectName: "recoverySheet"
        modal: true
        focus: true
        width: 400
        padding: 26
        x: (root.width - width) / 2
        y: Math.max(20, (root.height - height) / 2)
        closePolicy: C.Popup.CloseOnEscape
        C.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }
        background: ContinuousRect {
            radius: 12
            fillColor: DS.bg1
            borderColor: DS.white10
            borderWidth: 1
        }

        function follow() {
            if (screen.recoveryShown) open()
            else close()
        }
        function reanalyze() {
            const language = screen.confirmRecovery()
            if (root.recoverWithLanguageCallback) root.recoverWithLanguageCallback(language)
        }
        // Any way of closing the sheet ends the offer.
        onClosed: screen.dismissRecovery()

        contentItem: Column {
            spacing: 18
            Keys.onReturnPressed: recoverySheet.reanalyze()
            Keys.onEnterPressed: recoverySheet.reanalyze()

            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "recoveryTitle"
                    text: qsTr("Wrong language?")
                    font: DS.font(20, Font.Bold)
                    color: DS.textPrimary
                }
                Text {
                    objectName: "recoveryMessage"
                    width: parent.width
                    wrapMode: Text.Wrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize + 2 + 4
                    text: screen.recoveryMessage
                    font: DS.font(13)
                    color: DS.textSecondary
                }
            }
            Column {
                width: parent.width
                spacing: 7
                Text {
                    text: qsTr("SPOKEN LANGUAGE")
                    font: DS.font(11, Font.DemiBold, 0.66)
                    color: DS.textTertiary
                }
                PickerMenu {
                    objectName: "recoveryLanguagePicker"
                    width: parent.width
                    fieldHeight: 34
                    fieldRadius: 8
                    sidePadding: 11
                    fontSize: 13
                    itemPrefix: "recoveryLanguage:"
                    items: screen.languages
                    current: screen.recoveryPickedLanguage
                    currentName: screen.recoveryPickedName
                    onPicked: raw => screen.pickRecoveryLanguage(raw)
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                SecondaryButton {
                    objectName: "recoveryCancelButton"
                    text: qsTr("Cancel")
                    height: 34
                    horizontalPadding: 16
                    verticalPadding: 0
                    font: DS.font(13, Font.Medium)
                    onClicked: screen.dismissRecovery()
                }
                AccentCTAButton {
                    objectName: "reanalyzeButton"
                    text: qsTr("Re-analyze")
                    height: 34
                    horizontalPadding: 18
                    verticalPadding: 0
                    font: DS.font(13, Font.DemiBold)
                    onClicked: recoverySheet.reanalyze()
                }
            }
        }
        onOpened: contentItem.forceActiveFocus()
    }
}
