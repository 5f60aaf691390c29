import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The caption style popover's content for one clip: a live sample, the style picker, the size
// slider and the way back to the project's values. Writes go through CaptionStyleRules, which
// keeps an entry only where the clip differs from the project.
Item {
    id: editor

    property CandidatesViewModel viewModel
    property ClipEditorContext context

    readonly property string clipId: context ? context.candidateId : ""
    readonly property bool hasOwnStyleOrSize: context
                                              ? context.hasCaptionStyleOverride || context.hasCaptionFontScaleOverride
                                              : false

    implicitWidth: 280
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: 280 - 28
        spacing: 12

        CapsSectionLabel {
            objectName: "captionStyleTitle"
            text: qsTr("Caption style").toUpperCase()
            font: DS.font(11, Font.DemiBold, 0.6)
        }

        CaptionSamplePreview {
            objectName: "captionSample"
            Layout.fillWidth: true
            style: editor.context ? editor.context.captionStyle : "boldWord"
            fontScale: editor.context ? editor.context.captionFontScale : 1
            accentHex: editor.context ? editor.context.accentHex : "#FFD700"
            language: editor.context ? editor.context.language : "english"
        }

        CaptionStylePicker {
            objectName: "captionStylePicker"
            Layout.fillWidth: true
            selection: editor.context ? editor.context.captionStyle : "boldWord"
            onPicked: (raw) => CaptionStyleRules.pickStyle(editor.viewModel, editor.clipId, raw)
        }

        SizeRow {
            objectName: "captionSize"
            Layout.fillWidth: true
            value: editor.context ? editor.context.captionFontScale : 1
            valueText: CaptionStyleRules.sizeText(editor.context ? editor.context.captionFontScale : 1)
            onEdited: value => CaptionStyleRules.setSize(editor.viewModel, editor.clipId, value)
        }

        C.AbstractButton {
            id: projectDefault
            objectName: "captionUseProjectDefault"
            visible: editor.hasOwnStyleOrSize
            text: qsTr("Use project default")
            Accessible.name: text
            padding: 0
            contentItem: Text {
                text: projectDefault.text
                font: DS.font(11)
                color: DS.accent
            }
            onClicked: CaptionStyleRules.useProjectDefault(editor.viewModel, editor.clipId)
        }
    }
}
