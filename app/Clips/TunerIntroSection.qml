import QtQuick
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The tuner's first card: the clip's hook teaser. With a hook to tune it carries the switch,
// where the quote comes from and a Preview of the applied render's teaser; without one it says
// so and offers nothing. The switch writes the clip's entry in the view model (on and off
// alike); the rules are HookSectionPresenter's.
ElevatedCard {
    id: section

    property QtObject viewModel: null
    property ClipEditorContext context: null
    property bool previewActive: false
    signal previewHook()

    readonly property alias presenter: presenter

    HookSectionPresenter {
        id: presenter
        context: section.context
        previewActive: section.previewActive
    }

    radius: 14
    leftPadding: 14
    rightPadding: 14
    topPadding: presenter.hookCard ? 14 : 12
    bottomPadding: presenter.hookCard ? 14 : 12

    // A flip of the switch reshapes the card with the expand spring; nothing else animates it.
    property bool switchFlipped: false

    contentItem: Item {
        implicitHeight: presenter.hookCard ? hookCard.implicitHeight : noHookHeader.implicitHeight
        clip: true
        Behavior on implicitHeight {
            enabled: section.switchFlipped && !DS.reduceMotion
            NumberAnimation {
                duration: DS.expandDuration
                easing: DS.expandEasing
                onFinished: section.switchFlipped = false
            }
        }

        TunerGroupHeader {
            id: noHookHeader
            objectName: "hookNoHookHeader"
            visible: !presenter.hookCard
            width: parent.width
            title: qsTr("Hook")
            subtitle: qsTr("No hook teaser for this clip.")
        }

        Column {
            id: hookCard
            objectName: "hookCard"
            visible: presenter.hookCard
            width: parent.width
            spacing: 10

            TunerGroupHeader {
                objectName: "hookHeader"
                width: parent.width
                title: qsTr("Hook")
                subtitle: qsTr("Lead-in teaser \u00B7 plays before the clip")
                dimmed: presenter.dimmed

                DSToggle {
                    objectName: "hookToggle"
                    text: qsTr("Hook teaser")
                    isOn: presenter.switchOn
                    hoverEnabled: true
                    onEdited: (value) => {
                        if (!section.viewModel || !section.context) return
                        section.switchFlipped = true
                        section.viewModel.setIntroEnabled(section.context.candidateId, value)
                    }
                    C.ToolTip.visible: hovered
                    C.ToolTip.delay: 600
                    C.ToolTip.text: qsTr("Toggle the hook teaser on this clip")
                }
            }

            Text {
                objectName: "hookOffText"
                visible: presenter.hookOff
                width: parent.width
                text: qsTr("Hook is off \u2014 the clip starts on the main cut.")
                font: DS.font(11)
                color: DS.textTertiary
                wrapMode: Text.WordWrap
            }

            Column {
                objectName: "hookRangeBody"
                visible: !presenter.hookOff
                width: parent.width
                spacing: 6

                Item {
                    width: parent.width
                    implicitHeight: Math.max(rangeText.implicitHeight, previewButton.implicitHeight)
                    height: implicitHeight

                    Text {
                        id: rangeText
                        objectName: "hookRangeText"
                        anchors.left: parent.left
                        anchors.right: previewButton.left
                        // 8 pt on either side of a spacer of at least 8 pt.
                        anchors.rightMargin: 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: presenter.sourceRangeText
                        font: DS.font(11)
                        color: DS.textTertiary
                        elide: Text.ElideRight
                    }

                    SecondaryButton {
                        id: previewButton
                        objectName: "hookPreviewButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Preview")
                        enabled: presenter.previewEnabled
                        Accessible.name: qsTr("Play the hook teaser")
                        C.ToolTip.visible: hovered
                        C.ToolTip.delay: 600
                        C.ToolTip.text: qsTr("Play the hook teaser")
                        contentItem: Row {
                            spacing: 5
                            DSSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 10
                                height: 10
                                size: 10
                                weight: "semibold"
                                name: "play.fill"
                                color: presenter.previewLabelColor
                            }
                            Text {
                                objectName: "hookPreviewLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: previewButton.text
                                font: DS.font(11.5, Font.Medium)
                                color: presenter.previewLabelColor
                            }
                        }
                        onClicked: section.previewHook()
                    }
                }

                Text {
                    objectName: "hookApplyHint"
                    visible: presenter.hintVisible
                    width: parent.width
                    text: qsTr("Apply to preview the hook.")
                    font: DS.font(10.5)
                    color: DS.textTertiary
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
