import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The tuner's tagline card: the clip's card switch, the generated variants to choose from (the
// chosen one editable in place) and the card's style.
ElevatedCard {
    id: section
    objectName: "taglineSection"

    property var viewModel: null
    property ClipEditorContext context: null

    readonly property alias presenter: presenter
    readonly property alias styleEditorPopover: stylePopover

    radius: 14
    padding: 14

    TaglineSectionPresenter {
        id: presenter
        viewModel: section.viewModel
        candidateId: section.context ? section.context.candidateId : ""
        projectTaglineEnabled: section.context ? section.context.projectTaglineEnabled : true
        hasTaglineEnabledOverride: section.context ? section.context.hasTaglineEnabledOverride : false
        taglineEnabled: section.context ? section.context.taglineEnabled : true
        taglineIndex: section.context ? section.context.taglineIndex : 0
        taglines: section.context ? section.context.taglines : []
        currentTaglineText: section.context ? section.context.currentTaglineText : ""
        hasTaglineStyleOverride: section.context ? section.context.hasTaglineStyleOverride : false
        hasTaglineFontScaleOverride: section.context ? section.context.hasTaglineFontScaleOverride : false
        taglineStyle: section.context ? section.context.taglineStyle : ""
        projectTaglineStyle: section.context ? section.context.projectTaglineStyle : ""
    }

    contentItem: Column {
        spacing: 10

        TunerGroupHeader {
            objectName: "taglineHeader"
            width: parent.width
            title: qsTr("Tagline")
            subtitle: qsTr("Overlay text on the clip’s first seconds")
            dimmed: presenter.headerDimmed

            Loader {
                active: presenter.showToggle
                sourceComponent: DSToggle {
                    objectName: "taglineToggle"
                    text: qsTr("Tagline overlay")
                    isOn: presenter.cardOn
                    hoverEnabled: true
                    C.ToolTip.visible: hovered
                    C.ToolTip.delay: 600
                    C.ToolTip.text: qsTr("Toggle the tagline card on this clip")
                    onEdited: value => presenter.setCardOn(value)
                }
            }
        }

        Text {
            objectName: "taglineHint"
            visible: presenter.bodyState !== "list"
            width: parent.width
            text: presenter.hintText
            font: DS.font(11)
            color: DS.textTertiary
            wrapMode: Text.WordWrap
        }

        Column {
            objectName: "taglineVariantList"
            visible: presenter.bodyState === "list"
            width: parent.width
            spacing: 6

            Repeater {
                model: presenter.rowCount
                delegate: TaglineVariantRow {
                    required property int index
                    width: parent.width
                    owner: presenter
                    rowIndex: index
                }
            }

            Text {
                objectName: "taglineBlankNote"
                visible: text !== ""
                width: parent.width
                text: presenter.blankLineNote
                font: DS.font(10.5)
                color: DS.textTertiary
                wrapMode: Text.WordWrap
            }

            Text {
                objectName: "taglineCountLine"
                topPadding: 2
                width: parent.width
                text: presenter.countText
                font: DS.font(10.5)
                color: DS.white28
                wrapMode: Text.WordWrap
            }
        }

        Item {
            objectName: "taglineStyleRow"
            visible: presenter.bodyState === "list"
            width: parent.width
            height: 2 + editStyleButton.height

            Text {
                objectName: "taglineStyleSummary"
                anchors.left: parent.left
                anchors.right: editStyleButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: editStyleButton.verticalCenter
                text: presenter.styleSummary
                font: DS.font(11)
                color: DS.textTertiary
                elide: Text.ElideRight
            }

            SecondaryButton {
                id: editStyleButton
                objectName: "taglineEditStyleButton"
                anchors.right: parent.right
                y: 2
                height: 26
                horizontalPadding: 10
                verticalPadding: 0
                text: qsTr("Edit style")
                contentItem: Row {
                    spacing: 5
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10
                        height: 10
                        size: 10
                        weight: "semibold"
                        name: "rectangle.on.rectangle"
                        color: DS.textPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: editStyleButton.text
                        font: DS.font(11.5, Font.Medium)
                        color: DS.textPrimary
                    }
                }
                onClicked: stylePopover.open()

                ToolbarPopover {
                    id: stylePopover
                    objectName: "taglineStylePopover"
                    padding: 0
                    // Kept inside the window: it is taller than the room under a low button.
                    margins: 8
                    contentItem: TaglineStyleEditor {
                        objectName: "taglineStyleEditor"
                        viewModel: section.viewModel
                        context: section.context
                    }
                }
            }
        }
    }
}
