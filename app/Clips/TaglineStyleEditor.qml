import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The tagline card style and size of one clip, or back to the project's: the content of the
// tagline section's "Edit style" popover.
Column {
    id: editor

    property var viewModel: null
    property ClipEditorContext context: null

    readonly property alias rules: rules

    width: 270
    padding: 14
    spacing: 12

    TaglineStyleRules {
        id: rules
        viewModel: editor.viewModel
        candidateId: editor.context ? editor.context.candidateId : ""
        taglineStyle: editor.context ? editor.context.taglineStyle : ""
        taglineFontScale: editor.context ? editor.context.taglineFontScale : 1
        hasTaglineStyleOverride: editor.context ? editor.context.hasTaglineStyleOverride : false
        hasTaglineFontScaleOverride: editor.context ? editor.context.hasTaglineFontScaleOverride : false
        projectTaglineStyle: editor.context ? editor.context.projectTaglineStyle : ""
        projectTaglineFontScale: editor.context ? editor.context.projectTaglineFontScale : 1
    }

    Text {
        objectName: "taglineStyleHeading"
        text: qsTr("Tagline style").toUpperCase()
        font: DS.font(11, Font.DemiBold, 0.6)
        color: DS.textTertiary
    }

    C.ScrollView {
        id: scroller
        objectName: "taglineStyleScroller"
        width: editor.width - editor.leftPadding - editor.rightPadding
        height: Math.min(360, chips.implicitHeight)
        contentWidth: availableWidth
        clip: true
        C.ScrollBar.vertical: C.ScrollBar {
            id: verticalBar
            parent: scroller
            x: scroller.width - width
            height: scroller.availableHeight
            policy: chips.implicitHeight > scroller.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AsNeeded
        }
        C.ScrollBar.horizontal.policy: C.ScrollBar.AlwaysOff

        Column {
            id: chips
            // Clear of the scroll bar, which is drawn over the content.
            width: scroller.availableWidth - (verticalBar.policy === C.ScrollBar.AlwaysOn ? verticalBar.width + 4 : 0)
            spacing: 10
            Repeater {
                model: rules.styles
                delegate: TaglineStyleSwatchChip {
                    required property var modelData
                    required property int index
                    objectName: "taglineStyleChip_" + modelData.raw
                    width: chips.width
                    style: modelData.raw
                    name: modelData.name
                    accentHex: editor.context ? editor.context.accentHex : "#FFD700"
                    language: editor.context ? editor.context.language : "english"
                    isSelected: rules.chips[index].selected
                    onClicked: rules.pickStyle(modelData.raw)
                }
            }
        }
    }

    SizeRow {
        objectName: "taglineSize"
        width: editor.width - editor.leftPadding - editor.rightPadding
        value: rules.taglineFontScale
        valueText: rules.scaleText
        onEdited: value => rules.writeSize(value)
    }

    T.AbstractButton {
        objectName: "taglineUseProjectDefault"
        visible: rules.showProjectDefault
        text: qsTr("Use project default")
        Accessible.name: text
        hoverEnabled: true
        padding: 0
        implicitWidth: implicitContentWidth
        implicitHeight: implicitContentHeight
        contentItem: Text {
            text: parent.text
            font: DS.font(11)
            color: DS.accent
        }
        onClicked: rules.useProjectDefault()
    }
}
