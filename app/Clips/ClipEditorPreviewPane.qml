import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Clips

// The editor's left column: the clip as its next render will look (the still with the tagline
// card and the first caption line drawn by the render engine), or the hook teaser playing in its
// place; the output card (length, hook and clip bar, what is on); the analysis's verdict.
// Reads the clip's editor context; writes nothing but `hookEnded` when the teaser stops.
C.ScrollView {
    id: root
    objectName: "previewPane"

    property CandidatesViewModel viewModel
    property ClipEditorContext context
    /// The editor's flag: the hook teaser plays in place of the still while true.
    property bool playingHook: false
    signal hookEnded()

    readonly property ClipEditorContext ctx: context
    readonly property color accent: DS.colorFromHex(ctx ? ctx.accentHex : "")
    readonly property bool showsTeaser: playingHook && ctx !== null && ctx.renderUrl.toString() !== ""
    readonly property var output: ctx
        ? PreviewPaneFormat.output(ctx.startSeconds, ctx.endSeconds, ctx.hookActive, ctx.coldOpenStart, ctx.coldOpenEnd)
        : PreviewPaneFormat.output(0, 0, false, 0, 0)
    readonly property int springDuration: DS.reduceMotion ? 0 : 450

    contentWidth: availableWidth
    clip: true
    C.ScrollBar.vertical.policy: C.ScrollBar.AlwaysOn

    ColumnLayout {
        width: root.availableWidth
        spacing: 14

        Item { Layout.preferredHeight: 20 - parent.spacing; Layout.fillWidth: true }

        InsetWell {
            id: preview
            objectName: "previewWell"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 260
            implicitHeight: 260 / 0.5625
            radius: 10
            padding: 0

            contentItem: Item {
                id: stage
                objectName: "previewStage"

                Item {
                    id: still
                    objectName: "previewStill"
                    anchors.fill: parent
                    visible: opacity > 0
                    opacity: root.showsTeaser ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: root.springDuration; easing.type: Easing.OutCubic } }

                    VerticalFrame {
                        objectName: "previewFrame"
                        anchors.fill: parent
                        imagePath: root.ctx ? root.ctx.thumbnailUrl : ""
                        palette: DS.placeholderPalette(root.ctx ? root.ctx.paletteIndex : 0)
                        seed: root.ctx ? root.ctx.paletteSeed : 0
                        accent: root.accent
                        showsChrome: false
                    }

                    TaglineCardImage {
                        id: card
                        objectName: "previewTaglineCard"
                        anchors.fill: parent
                        text: root.ctx ? PreviewPaneFormat.taglineKeyText(root.ctx.taglineActive, root.ctx.currentTaglineText) : ""
                        style: root.ctx ? root.ctx.taglineStyle : "titleCardWhite"
                        fontScale: root.ctx ? root.ctx.taglineFontScale : 1
                        accentHex: root.ctx ? root.ctx.accentHex : "#FFD700"
                        language: root.ctx ? root.ctx.language : "english"
                        readonly property bool shown: root.ctx !== null && root.ctx.taglineActive && text !== "" && ready
                        visible: opacity > 0
                        opacity: shown ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: root.springDuration; easing.type: Easing.OutCubic } }
                    }

                    Item {
                        id: captionLayer
                        objectName: "previewCaptionLayer"
                        anchors.fill: parent
                        readonly property bool shown: root.ctx !== null && root.ctx.captionsEnabled && root.ctx.hasFirstCaptionLine
                        visible: opacity > 0
                        opacity: shown ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: root.springDuration; easing.type: Easing.OutCubic } }

                        CaptionGlyphImage {
                            objectName: "previewCaption"
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: root.ctx
                                ? PreviewPaneFormat.captionBottomPadding(root.ctx.captionStyle, root.ctx.language, captionLayer.height)
                                : 0
                            width: implicitWidth
                            height: implicitHeight
                            style: root.ctx ? root.ctx.captionStyle : "boldWord"
                            fontScale: root.ctx ? root.ctx.captionFontScale : 1
                            accentHex: root.ctx ? root.ctx.accentHex : "#FFD700"
                            language: root.ctx ? root.ctx.language : "english"
                            displayScaleRatio: captionLayer.width / 1080
                            maxWidthPts: 0.9 * captionLayer.width
                            hasOverrideText: true
                            overrideText: root.ctx ? root.ctx.firstCaptionLine : ""
                            hasHighlightWordOverride: root.ctx !== null && root.ctx.highlightWord !== ""
                            highlightWordOverride: root.ctx ? root.ctx.highlightWord : ""
                        }
                    }
                }

                // Made while the teaser plays and gone with it (taking it away pauses it).
                Loader {
                    id: teaser
                    objectName: "hookTeaserLoader"
                    anchors.fill: parent
                    active: root.showsTeaser
                    opacity: status === Loader.Ready ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: root.springDuration; easing.type: Easing.OutCubic } }
                    sourceComponent: HookTeaserPlayer {
                        objectName: "hookTeaser"
                        renderUrl: root.ctx ? root.ctx.renderUrl : ""
                        teaserDuration: root.ctx && root.ctx.hasColdOpen ? root.ctx.coldOpenEnd - root.ctx.coldOpenStart : 0
                        onEnded: root.hookEnded()
                    }
                }
            }
        }

        ElevatedCard {
            objectName: "outputCard"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            radius: 14
            padding: 14

            contentItem: ColumnLayout {
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    CapsSectionLabel {
                        Layout.alignment: Qt.AlignBaseline
                        text: PreviewPaneFormat.outputHeading()
                    }
                    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                    Text {
                        objectName: "outputLength"
                        Layout.alignment: Qt.AlignBaseline
                        text: root.output.outputText
                        font: DS.monoFont(13, Font.DemiBold)
                        color: DS.textPrimary
                    }
                }

                Item {
                    id: bar
                    objectName: "durationBar"
                    Layout.fillWidth: true
                    implicitHeight: 22
                    Accessible.ignored: true
                    readonly property var layout: PreviewPaneFormat.durationBar(width, root.output.hookFraction)

                    ContinuousRect {
                        objectName: "hookCapsule"
                        visible: bar.layout.hookWidth > 0
                        y: (bar.height - height) / 2
                        width: bar.layout.hookWidth
                        height: 7
                        capsule: true
                        fillColor: root.accent
                    }
                    ContinuousRect {
                        objectName: "clipCapsule"
                        x: bar.layout.hookWidth + bar.layout.gap
                        y: (bar.height - height) / 2
                        width: bar.layout.clipWidth
                        height: 7
                        capsule: true
                        fillColor: DS.white22
                    }
                }

                RowLayout {
                    objectName: "outputLegend"
                    visible: root.ctx !== null && root.ctx.hookActive
                    Layout.fillWidth: true
                    spacing: 14
                    Repeater {
                        model: [
                            { name: "legendHook", text: root.output.hookLegend, dot: root.accent },
                            { name: "legendClip", text: root.output.clipLegend, dot: DS.white22 }
                        ]
                        delegate: Row {
                            required property var modelData
                            objectName: modelData.name
                            spacing: 5
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6
                                height: 6
                                radius: 3
                                color: modelData.dot
                            }
                            Text {
                                objectName: modelData.name + "Text"
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.text
                                font: DS.monoFont(10.5)
                                color: DS.textTertiary
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: DS.white06
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: root.ctx
                            ? PreviewPaneFormat.stateRows(root.ctx.usableColdOpen, root.ctx.hookActive,
                                                          root.ctx.projectTaglineEnabled, root.ctx.taglineActive,
                                                          root.ctx.captionsEnabled)
                            : []
                        delegate: RowLayout {
                            required property int index
                            required property var modelData
                            objectName: "stateRow" + index
                            Layout.fillWidth: true
                            spacing: 8
                            opacity: modelData.on ? 1 : 0.7
                            Rectangle {
                                objectName: "stateRowDot"
                                implicitWidth: 6
                                implicitHeight: 6
                                radius: 3
                                color: modelData.on ? root.accent : DS.white28
                            }
                            Text {
                                objectName: "stateRowLabel"
                                text: modelData.label
                                font: DS.font(12, Font.Medium)
                                color: modelData.on ? DS.textPrimary : DS.textTertiary
                            }
                            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                            Text {
                                objectName: "stateRowValue"
                                text: modelData.value
                                font: DS.font(10.5, Font.DemiBold)
                                color: modelData.on ? DS.textSecondary : DS.white28
                            }
                        }
                    }
                }
            }
        }

        TunerVerdictSection {
            objectName: "verdictSection"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            context: root.ctx
        }

        Item { Layout.preferredHeight: 20 - parent.spacing; Layout.fillWidth: true }
    }
}
