import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// The captions screen's body: one row per caption line of the clip, its time range over a field
// with the line's wording, marked while it differs from the AI text. Every keystroke stores the
// line in the view model (a live edit, applied with the clip). Without cues: the empty state.
Item {
    id: root
    objectName: "captionLineList"

    property CandidatesViewModel viewModel: null
    property string candidateId: ""
    /// The editor's context for the clip; without one the list reads a context of its own.
    property ClipEditorContext context: null

    readonly property ClipEditorContext ctx: context ? context : ownContext
    readonly property bool empty: lines.count === 0

    ClipEditorContext {
        id: ownContext
        viewModel: root.context ? null : root.viewModel
        candidateId: root.context ? "" : root.candidateId
    }
    CaptionLineListModel {
        id: lines
        context: root.ctx
    }

    Flickable {
        id: scroller
        objectName: "captionLineScroller"
        anchors.fill: parent
        visible: !root.empty
        clip: true
        contentWidth: width
        contentHeight: rows.height + 40
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }

        Column {
            id: rows
            x: Math.round((scroller.width - width) / 2)
            y: 20
            width: Math.max(0, Math.min(620, scroller.width - 56))
            spacing: 10

            Repeater {
                model: lines
                delegate: Column {
                    id: row
                    required property int index
                    required property string cueId
                    required property string rangeText
                    required property string lineText
                    required property bool edited

                    objectName: "captionLine" + index
                    width: rows.width
                    spacing: 6

                    Row {
                        spacing: 6
                        height: rangeLabel.implicitHeight
                        Text {
                            id: rangeLabel
                            objectName: "captionLineRange"
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.rangeText
                            textFormat: Text.PlainText
                            font: DS.monoFont(10, Font.DemiBold)
                            color: DS.textTertiary
                        }
                        Rectangle {
                            objectName: "captionLineEditedDot"
                            visible: row.edited
                            anchors.verticalCenter: parent.verticalCenter
                            width: 5
                            height: 5
                            radius: 2.5
                            color: DS.accent
                        }
                        Text {
                            objectName: "captionLineEdited"
                            visible: row.edited
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("edited")
                            font: DS.font(9.5)
                            color: DS.accent
                        }
                    }

                    Item {
                        id: field
                        objectName: "captionLineField"
                        width: parent.width
                        // 1 to 4 lines, then the text scrolls inside the field.
                        height: Math.min(Math.max(edit.contentHeight, metrics.lineSpacing), 4 * metrics.lineSpacing) + 18
                        readonly property alias editor: edit

                        FontMetrics {
                            id: metrics
                            font: edit.font
                        }
                        ContinuousRect {
                            objectName: "captionLineFrame"
                            anchors.fill: parent
                            radius: 8
                            fillColor: DS.bg2
                            borderColor: row.edited ? DS.accentBorder : DS.white06
                            borderWidth: 1
                        }
                        Flickable {
                            id: fieldScroll
                            x: 12
                            y: 9
                            width: parent.width - 24
                            height: parent.height - 18
                            clip: true
                            contentWidth: width
                            contentHeight: edit.contentHeight
                            boundsBehavior: Flickable.StopAtBounds
                            interactive: contentHeight > height

                            T.TextArea.flickable: T.TextArea {
                                id: edit
                                objectName: "captionLineText"
                                width: fieldScroll.width
                                padding: 0
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                font: DS.font(13)
                                color: DS.textPrimary
                                selectionColor: DS.accentLine
                                selectedTextColor: DS.textPrimary
                                placeholderText: qsTr("Caption line")
                                Accessible.name: placeholderText
                                background: null

                                Text {
                                    objectName: "captionLinePlaceholder"
                                    visible: edit.text === ""
                                    text: edit.placeholderText
                                    font: edit.font
                                    color: DS.textTertiary
                                }

                                // The field holds its own text while the user types (so the cursor
                                // stays); it takes the model's only when the two differ.
                                Component.onCompleted: text = row.lineText
                                onTextChanged: {
                                    if (text === row.lineText || !root.viewModel) return
                                    root.viewModel.setCaptionLine(root.ctx.candidateId, row.index, text)
                                    // A line the view model would not store shows what it holds.
                                    if (text !== row.lineText) text = row.lineText
                                }
                            }
                        }
                        Connections {
                            target: row
                            function onLineTextChanged() {
                                if (edit.text !== row.lineText) edit.text = row.lineText
                            }
                        }
                    }
                }
            }
        }
    }

    Column {
        id: emptyState
        objectName: "captionLinesEmpty"
        visible: root.empty
        anchors.centerIn: parent
        width: Math.max(0, Math.min(320, parent.width - 80))
        spacing: 10

        DSSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 26
            height: 26
            size: 26
            name: "captions.bubble"
            color: DS.white28
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Captions unavailable for this clip")
            font: DS.font(13, Font.DemiBold)
            color: DS.textSecondary
            wrapMode: Text.WordWrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("The caption pass produced no lines for this clip. Re-process the video to generate captions, then edit them here.")
            font: DS.font(11.5)
            color: DS.textTertiary
            wrapMode: Text.WordWrap
        }
    }
}
