import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The tuner's captions card for one clip: captions on or off, how they are drawn, which style
// applies, and the way to the style popover and to the caption wording screen. It keeps nothing:
// it shows the context's values and writes the clip's captions switch to the view model.
ElevatedCard {
    id: section

    property CandidatesViewModel viewModel
    property ClipEditorContext context
    signal editCaptions()

    property bool showingStyleEditor: false
    readonly property alias styleEditor: styleEditor

    readonly property string clipId: context ? context.candidateId : ""
    readonly property bool captionsOn: context ? context.captionsEnabled : true

    radius: 14
    padding: 14
    // Captions on or off grows or shrinks the card with the design's spring.
    Behavior on implicitHeight {
        enabled: !DS.reduceMotion
        NumberAnimation { duration: DS.expandDuration; easing: DS.expandEasing }
    }
    onShowingStyleEditorChanged: showingStyleEditor ? styleEditor.open() : styleEditor.close()

    // A small secondary button: symbol and title in one colour, 26 pt high.
    component SmallButton: SecondaryButton {
        id: small
        property string symbol
        property color labelColor: DS.textPrimary
        horizontalPadding: 10
        verticalPadding: 0
        implicitHeight: 26
        font: DS.font(11.5, Font.Medium)
        contentItem: Row {
            spacing: 5
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                size: 10
                weight: "semibold"
                name: small.symbol
                color: small.labelColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: small.text
                font: small.font
                color: small.labelColor
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 10

        TunerGroupHeader {
            objectName: "captionsHeader"
            Layout.fillWidth: true
            title: qsTr("Captions")
            subtitle: section.context ? CaptionsSectionPresenter.subtitle(section.context.captionStyle, section.context.language) : ""
            dimmed: !section.captionsOn

            DSToggle {
                objectName: "captionsToggle"
                isOn: section.captionsOn
                text: qsTr("Captions")
                hoverEnabled: true
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                C.ToolTip.text: qsTr("Toggle burned-in captions on this clip")
                onEdited: (value) => section.viewModel.setCaptionsEnabled(section.clipId, value)
            }
        }

        Text {
            objectName: "captionsOffHint"
            visible: !section.captionsOn
            Layout.fillWidth: true
            text: qsTr("Captions are off for this clip.")
            font: DS.font(11)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }

        RowLayout {
            objectName: "captionsStyleRow"
            visible: section.captionsOn
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: "captionsStyleLine"
                Layout.fillWidth: true
                text: section.context
                      ? CaptionsSectionPresenter.styleLine(section.context.captionStyle,
                                                           section.context.hasCaptionStyleOverride,
                                                           section.context.hasCaptionFontScaleOverride,
                                                           section.context.captionTextEdited)
                      : ""
                font: DS.font(11)
                color: DS.textTertiary
                elide: Text.ElideRight
            }

            SmallButton {
                id: editStyleButton
                objectName: "captionsEditStyleButton"
                symbol: "slider.horizontal.3"
                text: qsTr("Edit style")
                onClicked: section.showingStyleEditor = true

                ToolbarPopover {
                    id: styleEditor
                    objectName: "captionStylePopover"
                    padding: 0
                    onClosed: section.showingStyleEditor = false
                    contentItem: CaptionStyleEditor {
                        objectName: "captionStyleEditor"
                        viewModel: section.viewModel
                        context: section.context
                    }
                }
            }

            SmallButton {
                objectName: "captionsEditCaptionsButton"
                symbol: "text.bubble"
                text: qsTr("Edit captions")
                enabled: section.context ? section.context.hasCaptionCues : false
                labelColor: enabled ? DS.textPrimary : DS.white28
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                C.ToolTip.text: qsTr("Hand-edit the caption line text for this clip")
                onClicked: section.editCaptions()
            }
        }
    }
}
