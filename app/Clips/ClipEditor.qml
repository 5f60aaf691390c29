import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// The clip editor in place of the clip list: the header, the clip's live 9:16 preview on the
// left, and on the right either the tuner sections over the footer (main screen) or the caption
// lines (captions screen). One context for the clip feeds every section; every write goes to the
// view model, which also closes the editor (back, a successful apply, the clip's deletion).
Rectangle {
    id: editor
    objectName: "clipEditor"

    property CandidatesViewModel viewModel: null
    property string candidateId: ""

    readonly property alias context: ctx
    readonly property alias screen: nav.screen
    property alias playingHook: nav.playingHook
    /// Something modal is up over the editor (its delete dialog, the preview sheet): Escape is
    /// that one's.
    readonly property bool modalUp: deleteConfirmOpen || (viewModel !== null && viewModel.previewId !== "")
    property bool deleteConfirmOpen: false

    color: DS.bg2

    ClipEditorContext {
        id: ctx
        objectName: "clipEditorContext"
        viewModel: editor.viewModel
        candidateId: editor.candidateId
    }
    ClipEditorScreen {
        id: nav
        objectName: "clipEditorScreen"
        viewModel: editor.viewModel
        candidateId: editor.candidateId
    }

    EditorScreenHeader {
        id: header
        objectName: "editorHeader"
        width: parent.width
        backHelp: nav.backHelp
        backAccessibility: nav.backAccessibility
        subtitle: nav.subtitle
        escapeEnabled: !editor.modalUp
        title: nav.onCaptions ? captionsTitle : clipTitle
        trailing: nav.onCaptions ? resetCaptions : deleteButton
        onBack: nav.back()
    }

    Component {
        id: clipTitle
        Row {
            spacing: 12
            Text {
                id: clipName
                objectName: "editorTitle"
                text: qsTr("Clip %1").arg(ctx.clipNumberText)
                font: DS.font(14, Font.Bold)
                color: DS.textPrimary
            }
            Text {
                objectName: "editorTimeLine"
                visible: ctx.hasCandidate
                anchors.baseline: clipName.baseline
                text: ctx.timeLineText
                textFormat: Text.PlainText
                font: DS.monoFont(12)
                color: DS.textTertiary
            }
        }
    }
    Component {
        id: captionsTitle
        Text {
            objectName: "editorTitle"
            text: qsTr("Edit captions")
            font: DS.font(14, Font.Bold)
            color: DS.textPrimary
        }
    }
    Component {
        id: deleteButton
        DeleteClipButton {
            deleteDisabled: ctx.isRendering
            onConfirmOpenChanged: editor.deleteConfirmOpen = confirmOpen
            Component.onDestruction: editor.deleteConfirmOpen = false
            onDeleteConfirmed: if (editor.viewModel) editor.viewModel.deleteClip(editor.candidateId)
        }
    }
    Component {
        id: resetCaptions
        T.AbstractButton {
            id: reset
            objectName: "resetCaptionsButton"
            visible: ctx.captionTextEdited
            implicitWidth: visible ? resetLabel.implicitWidth : 0
            implicitHeight: resetLabel.implicitHeight
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: resetLabel.text
            C.ToolTip.visible: hovered
            C.ToolTip.delay: 600
            C.ToolTip.text: qsTr("Discard your caption edits and use the AI captions")
            contentItem: Text {
                id: resetLabel
                text: qsTr("Reset captions to AI")
                font: DS.font(11.5)
                color: DS.accent
            }
            onClicked: if (editor.viewModel) editor.viewModel.resetCaptionText(editor.candidateId)
        }
    }

    Rectangle {
        id: headerRule
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: DS.white06
    }

    // A delete that could not remove the clip leaves the editor open to say so.
    Item {
        id: deleteError
        anchors.top: headerRule.bottom
        width: parent.width
        visible: editor.viewModel !== null && editor.viewModel.deleteError !== ""
        height: visible ? deleteErrorText.implicitHeight + 12 : 0
        Text {
            id: deleteErrorText
            objectName: "editorDeleteError"
            x: 20
            y: 6
            width: parent.width - 40
            text: editor.viewModel ? editor.viewModel.deleteError : ""
            textFormat: Text.PlainText
            font: DS.font(11.5)
            color: DS.danger
            wrapMode: Text.WordWrap
        }
    }

    Item {
        id: body
        objectName: "editorBody"
        anchors.top: deleteError.bottom
        anchors.bottom: footerArea.top
        width: parent.width

        Rectangle {
            id: previewColumn
            objectName: "editorPreviewColumn"
            visible: ctx.hasCandidate
            width: visible ? 380 : 0
            height: parent.height
            color: DS.bg1

            ClipEditorPreviewPane {
                id: previewPane
                objectName: "editorPreviewPane"
                anchors.fill: parent
                viewModel: editor.viewModel
                context: ctx
                playingHook: nav.playingHook
                onHookEnded: nav.playingHook = false
            }
        }
        Rectangle {
            id: columnRule
            anchors.left: previewColumn.right
            width: 1
            height: parent.height
            color: DS.white06
        }

        Item {
            id: rightArea
            objectName: "editorRightArea"
            anchors.left: columnRule.right
            anchors.right: parent.right
            height: parent.height

            Flickable {
                id: tunerScroll
                objectName: "tunerScroll"
                anchors.fill: parent
                clip: true
                visible: opacity > 0 && ctx.hasCandidate
                opacity: nav.onCaptions ? 0 : 1
                Behavior on opacity {
                    enabled: !DS.reduceMotion
                    NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
                }
                contentWidth: width
                contentHeight: tunerColumn.height + 40
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AsNeeded }

                Column {
                    id: tunerColumn
                    objectName: "tunerColumn"
                    x: Math.round((tunerScroll.width - width) / 2)
                    y: 20
                    width: Math.max(0, Math.min(560, tunerScroll.width - 56))
                    spacing: 14

                    TunerIntroSection {
                        objectName: "tunerIntroSection"
                        width: parent.width
                        viewModel: editor.viewModel
                        context: ctx
                        previewActive: nav.playingHook
                        onPreviewHook: nav.playingHook = true
                    }
                    TunerTaglineSection {
                        objectName: "tunerTaglineSection"
                        width: parent.width
                        viewModel: editor.viewModel
                        context: ctx
                    }
                    TunerCaptionsSection {
                        objectName: "tunerCaptionsSection"
                        width: parent.width
                        viewModel: editor.viewModel
                        context: ctx
                        onEditCaptions: nav.editCaptions()
                    }
                }
            }

            CaptionLineList {
                id: captionLines
                objectName: "captionLineList"
                anchors.fill: parent
                viewModel: editor.viewModel
                candidateId: editor.candidateId
                context: ctx
                visible: opacity > 0
                opacity: nav.onCaptions ? 1 : 0
                Behavior on opacity {
                    enabled: !DS.reduceMotion
                    NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
                }
            }
        }
    }

    Item {
        id: footerArea
        objectName: "editorFooterArea"
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !nav.onCaptions && ctx.hasCandidate
        height: visible ? footer.height + 1 : 0

        Rectangle {
            width: parent.width
            height: 1
            color: DS.white06
        }
        TunerFooter {
            id: footer
            objectName: "tunerFooter"
            y: 1
            width: parent.width
            viewModel: editor.viewModel
            context: ctx
        }
    }
}
