import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Library

// The analysis options card of the import page: language, clip count and length, captions with
// their style and size, hook teaser and tagline card. Every choice is written straight into the
// page's controller; the card keeps only the custom duration field's editing state.
ElevatedCard {
    id: root

    required property ImportDetailController options

    radius: 14
    shadow: DS.shadowMedium

    component FieldCaption: Text {
        property string caption
        text: caption.toUpperCase()
        font: DS.font(11, Font.DemiBold, 0.66)
        color: DS.textTertiary
    }
    component HelpText: Text {
        font: DS.font(11)
        color: DS.textTertiary
        wrapMode: Text.WordWrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 15
        Layout.fillWidth: true
    }
    // The face of every menu: its text, then the up-down chevron, on a dark rounded chip.
    component Chip: Item {
        id: chip
        property string text
        signal tapped()
        implicitHeight: 30
        implicitWidth: 160
        Layout.fillWidth: true
        Layout.preferredHeight: 30
        ContinuousRect {
            anchors.fill: parent
            radius: 6
            fillColor: Qt.rgba(0, 0, 0, 0.25)
            borderColor: DS.white10
            borderWidth: 1
        }
        Text {
            objectName: chip.objectName + ".text"
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: chevron.left
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font: DS.font(13)
            color: DS.textPrimary
            elide: Text.ElideRight
        }
        DSSymbol {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 9
            height: 9
            name: "chevron.up.chevron.down"
            size: 9
            weight: "semibold"
            color: DS.textTertiary
        }
        TapHandler { onTapped: chip.tapped() }
    }
    // A chip's menu. Its entries are made when it first opens (their models read `built`): most
    // pages never open one, and the page is made on the GUI thread each time a video is chosen.
    component ChipMenu: Menu {
        property bool built: false
        function show() {
            built = true
            popup()
        }
    }
    // One menu entry: its text and, for the bound value, a checkmark.
    component Entry: MenuItem {
        id: entry
        property bool marked: false
        contentItem: Row {
            spacing: 8
            Text {
                text: entry.text
                font: DS.font(13)
                color: DS.textPrimary
            }
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.marked
                width: 11
                height: 11
                name: "checkmark"
                size: 11
                color: DS.textPrimary
            }
        }
    }

    DurationEditor {
        id: duration
        value: root.options.maxClipDurationSeconds
        onEdited: seconds => root.options.maxClipDurationSeconds = seconds
    }
    Component.onCompleted: duration.sync()

    contentItem: ColumnLayout {
        spacing: 16

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 8
            CapsSectionLabel {
                text: qsTr("Analysis options")
                color: DS.accent
            }
            Text {
                text: qsTr("· decided once, applied to every clip produced")
                font: DS.font(11)
                color: DS.textTertiary
            }
            Item { Layout.fillWidth: true }
            Text {
                textFormat: Text.StyledText
                text: qsTr("Per-clip trim & tagline live in ").replace("&", "&amp;")
                      + "<b><font color=\"" + DS.textSecondary + "\">" + qsTr("Candidates") + "</font></b>"
                font: DS.font(11)
                color: DS.textTertiary
            }
        }

        // Language, clip count, duration.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 5
                FieldCaption { caption: qsTr("Spoken language") }
                Chip {
                    objectName: "languageChip"
                    text: root.options.selectedLanguageName
                    onTapped: languageMenu.show()
                    ChipMenu {
                        id: languageMenu
                        objectName: "languageMenu"
                        Repeater {
                            model: languageMenu.built ? root.options.languageChoices : []
                            Entry {
                                text: modelData.text
                                marked: modelData.value === root.options.selectedLanguage
                                onTriggered: root.options.pickLanguage(modelData.value)
                            }
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 16
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        BusyIndicator {
                            objectName: "detectingSpinner"
                            visible: root.options.isDetectingLanguage
                            running: visible
                            width: 12
                            height: 12
                            padding: 0
                        }
                        Text {
                            objectName: "languageCaption"
                            text: root.options.isDetectingLanguage ? qsTr("Detecting…") : qsTr("On-device transcription")
                            font: DS.font(11)
                            color: DS.textTertiary
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 5
                FieldCaption { caption: qsTr("Clips per video") }
                Chip {
                    objectName: "clipCountChip"
                    text: duration.clipsText(root.options.clipCount)
                    onTapped: clipMenu.show()
                    ChipMenu {
                        id: clipMenu
                        Repeater {
                            model: clipMenu.built ? duration.clipCounts : []
                            Entry {
                                text: duration.clipsText(modelData)
                                marked: modelData === root.options.clipCount
                                onTriggered: root.options.clipCount = modelData
                            }
                        }
                    }
                }
                HelpText { text: qsTr("Target — actual count may be lower after quality filter") }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 5
                FieldCaption { caption: qsTr("Max clip duration") }
                Chip {
                    objectName: "durationChip"
                    visible: !duration.isCustom
                    text: duration.secondsText(root.options.maxClipDurationSeconds)
                    onTapped: durationMenu.show()
                    ChipMenu {
                        id: durationMenu
                        objectName: "durationMenu"
                        Repeater {
                            model: durationMenu.built ? duration.presets : []
                            Entry {
                                text: duration.secondsText(modelData)
                                marked: modelData === root.options.maxClipDurationSeconds
                                onTriggered: duration.choose(modelData)
                            }
                        }
                        MenuSeparator {}
                        Entry {
                            objectName: "customDurationEntry"
                            text: qsTr("Custom…")
                            onTriggered: {
                                duration.enterCustom()
                                customField.forceActiveFocus()
                            }
                        }
                    }
                }
                // The free-entry field, chip-styled.
                Item {
                    objectName: "customDuration"
                    visible: duration.isCustom
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    ContinuousRect {
                        anchors.fill: parent
                        radius: 6
                        fillColor: Qt.rgba(0, 0, 0, 0.25)
                        borderColor: DS.white10
                        borderWidth: 1
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 6
                        spacing: 6
                        TextInput {
                            id: customField
                            objectName: "customDurationField"
                            Layout.fillWidth: true
                            text: duration.text
                            onTextEdited: duration.text = text
                            font: DS.font(13)
                            color: DS.textPrimary
                            selectionColor: DS.accentSoft
                            clip: true
                            onAccepted: duration.commit()
                            onActiveFocusChanged: if (!activeFocus && duration.isCustom) duration.commit()
                        }
                        Text {
                            text: qsTr("s")
                            font: DS.font(13)
                            color: DS.textTertiary
                        }
                        // The stepper.
                        Column {
                            Text {
                                objectName: "durationStepUp"
                                text: "▴"
                                font: DS.font(10)
                                color: DS.textSecondary
                                TapHandler { onTapped: duration.step(1) }
                            }
                            Text {
                                objectName: "durationStepDown"
                                text: "▾"
                                font: DS.font(10)
                                color: DS.textSecondary
                                TapHandler { onTapped: duration.step(-1) }
                            }
                        }
                        DSSymbol {
                            objectName: "choosePresetButton"
                            width: 9
                            height: 9
                            name: "chevron.up.chevron.down"
                            size: 9
                            weight: "semibold"
                            color: DS.textTertiary
                            ToolTip.visible: presetHover.hovered
                            ToolTip.text: qsTr("Choose a preset")
                            HoverHandler { id: presetHover }
                            TapHandler { onTapped: duration.choosePreset() }
                        }
                    }
                }
                HelpText { text: qsTr("Each clip is at most this long (30–600 s)") }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.preferredHeight: 1
            color: DS.white10
        }

        // Captions; hook teaser and tagline card.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 16
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 8
                RowLayout {
                    spacing: 8
                    DSToggle {
                        objectName: "captionsToggle"
                        text: qsTr("Captions")
                        isOn: root.options.captionsEnabled
                        onEdited: value => root.options.captionsEnabled = value
                    }
                    Text {
                        text: qsTr("Captions")
                        font: DS.font(13, Font.DemiBold)
                        color: DS.textPrimary
                    }
                }
                HelpText { text: qsTr("Burn word-level captions into every clip. You can still toggle per-clip later.") }
                ColumnLayout {
                    objectName: "captionStyleGroup"
                    Layout.fillWidth: true
                    spacing: 8
                    opacity: root.options.captionsEnabled ? 1.0 : 0.4
                    enabled: root.options.captionsEnabled
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        FieldCaption { caption: qsTr("Caption & tagline style") }
                        CaptionStylePicker {
                            objectName: "captionStyleChip"
                            menuName: "captionStyleMenu"
                            Layout.fillWidth: true
                            fontSize: 13
                            selection: root.options.selectedCaptionStyle
                            onPicked: raw => root.options.selectedCaptionStyle = raw
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        FieldCaption { caption: qsTr("Caption size") }
                        CaptionSizeControl {
                            objectName: "captionSizeControl"
                            Layout.fillWidth: true
                            captionScale: root.options.captionFontScale
                            onEdited: value => root.options.captionFontScale = value
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.alignment: Qt.AlignTop
                spacing: 14
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        DSToggle {
                            objectName: "hookToggle"
                            text: qsTr("Hook teaser")
                            isOn: root.options.hookEnabled
                            onEdited: value => root.options.hookEnabled = value
                        }
                        Text {
                            text: qsTr("Hook teaser")
                            font: DS.font(13, Font.DemiBold)
                            color: DS.textPrimary
                        }
                        Item { Layout.fillWidth: true }
                    }
                    HelpText { text: qsTr("Prepends a teaser — its real footage plays first, then the full clip. You can still toggle it per-clip later in Candidates.") }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        DSToggle {
                            objectName: "taglineToggle"
                            text: qsTr("Tagline card")
                            isOn: root.options.taglineCardEnabled
                            onEdited: value => root.options.taglineCardEnabled = value
                        }
                        Text {
                            text: qsTr("Tagline card")
                            font: DS.font(13, Font.DemiBold)
                            color: DS.textPrimary
                        }
                        Item { Layout.fillWidth: true }
                    }
                    HelpText { text: qsTr("Overlays the AI tagline card on the clip. You can still toggle it per-clip later in Candidates.") }
                }
            }
        }
    }
}
