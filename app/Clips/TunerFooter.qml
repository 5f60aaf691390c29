import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// The bar under the clip editor's tuner: why the last re-render failed, how many controls
// differ from the applied render, "Reset to AI default" (asking first while changes are
// pending) and Apply, which re-renders the clip with its controls (also on Return, while Apply
// is offered). Everything it shows is FooterPresenter's; every change goes to the view model.
Rectangle {
    id: footer

    property QtObject viewModel: null
    property ClipEditorContext context: null

    readonly property alias presenter: presenter
    readonly property alias resetConfirm: resetConfirm

    FooterPresenter {
        id: presenter
        context: footer.context
        hoveringReset: resetButton.hovered
    }

    function apply() {
        if (footer.viewModel && footer.context && presenter.returnApplies)
            footer.viewModel.applyAndRerender(footer.context.candidateId)
    }
    function resetNow() {
        if (footer.viewModel && footer.context) footer.viewModel.resetEdits(footer.context.candidateId)
    }

    color: DS.bg2
    implicitWidth: rows.implicitWidth + 36
    implicitHeight: rows.implicitHeight + 11 + 13

    Column {
        id: rows
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 11
        spacing: 9

        Row {
            objectName: "footerFailureBanner"
            visible: presenter.bannerShown
            width: parent.width
            spacing: 6
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 10.5
                height: 10.5
                size: 10.5
                weight: "semibold"
                name: "exclamationmark.triangle.fill"
                color: DS.danger
            }
            Text {
                objectName: "footerFailureText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 10.5 - parent.spacing
                text: presenter.bannerMessage
                textFormat: Text.PlainText
                font: DS.font(11)
                color: DS.danger
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Item {
            width: parent.width
            height: 30

            T.AbstractButton {
                id: resetButton
                objectName: "footerResetButton"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                enabled: presenter.resetEnabled
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                text: qsTr("Reset to AI default")
                Accessible.role: Accessible.Button
                Accessible.name: text
                implicitWidth: resetLabel.implicitWidth
                implicitHeight: resetLabel.implicitHeight
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                C.ToolTip.text: qsTr("Restore every control on this clip to the AI default")
                contentItem: Row {
                    id: resetLabel
                    spacing: 6
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 10.5
                        height: 10.5
                        size: 10.5
                        name: "sparkles"
                        color: resetText.color
                    }
                    Text {
                        id: resetText
                        objectName: "footerResetLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: resetButton.text
                        font: DS.font(12)
                        color: presenter.resetColor
                        Behavior on color { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
                    }
                }
                onClicked: {
                    if (presenter.resetAsksFirst) resetConfirm.open()
                    else footer.resetNow()
                }

                // The question, attached to the button that asked it.
                C.Popup {
                    id: resetConfirm
                    objectName: "footerResetConfirm"
                    y: -height - 8
                    modal: true
                    focus: true
                    padding: 16
                    closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
                    C.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
                    background: ContinuousRect {
                        radius: 12
                        fillColor: DS.bg2
                        borderColor: DS.white10
                        borderWidth: 1
                        shadowColor: DS.shadowMedium.color
                        shadowRadius: DS.shadowMedium.radius
                        shadowOffsetY: DS.shadowMedium.y
                    }
                    contentItem: Column {
                        spacing: 14
                        Text {
                            objectName: "footerResetConfirmTitle"
                            width: 260
                            text: qsTr("Discard your edits and restore the AI default?")
                            font: DS.font(13, Font.DemiBold)
                            color: DS.textPrimary
                            wrapMode: Text.Wrap
                        }
                        Row {
                            anchors.right: parent.right
                            spacing: 8
                            SecondaryButton {
                                objectName: "footerResetCancel"
                                text: qsTr("Cancel")
                                font: DS.font(12, Font.Medium)
                                onClicked: resetConfirm.close()
                            }
                            SecondaryButton {
                                id: destructive
                                objectName: "footerResetDestructive"
                                text: qsTr("Reset to AI default")
                                font: DS.font(12, Font.DemiBold)
                                contentItem: Text {
                                    text: destructive.text
                                    font: destructive.font
                                    color: DS.danger
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                                onClicked: {
                                    resetConfirm.close()
                                    footer.resetNow()
                                }
                            }
                        }
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                Text {
                    objectName: "footerChangeCount"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: presenter.countText !== ""
                    text: presenter.countText
                    font: DS.font(11)
                    color: DS.textTertiary
                }

                AccentCTAButton {
                    id: applyButton
                    objectName: "footerApplyButton"
                    visible: presenter.applyForm === FooterPresenter.Accent
                    height: 30
                    horizontalPadding: 16
                    verticalPadding: 0
                    text: qsTr("Apply")
                    // Return is the keyboard's way; a focused button would keep the key for itself.
                    focusPolicy: Qt.NoFocus
                    contentItem: ApplyLabel { tint: DS.onAccent }
                    onClicked: footer.apply()
                }

                ContinuousRect {
                    objectName: "footerRenderingPill"
                    visible: presenter.applyForm === FooterPresenter.Rendering
                    height: 30
                    width: renderingRow.implicitWidth + 32
                    radius: 8
                    fillColor: DS.bg3
                    Row {
                        id: renderingRow
                        anchors.centerIn: parent
                        spacing: 7
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 11
                            height: 11
                            size: 11
                            name: "arrow.clockwise"
                            color: DS.textSecondary
                            RotationAnimator on rotation {
                                from: 0
                                to: 360
                                duration: 900
                                loops: Animation.Infinite
                                running: parent.visible && !DS.reduceMotion
                            }
                        }
                        Text {
                            objectName: "footerRenderingText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Re-rendering\u2026")
                            font: DS.font(13, Font.DemiBold)
                            color: DS.textSecondary
                        }
                    }
                }

                T.Button {
                    id: inertApply
                    objectName: "footerInertApply"
                    visible: presenter.applyForm === FooterPresenter.Inert
                    enabled: false
                    height: 30
                    horizontalPadding: 16
                    verticalPadding: 0
                    text: qsTr("Apply")
                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                    implicitHeight: 30
                    contentItem: ApplyLabel { tint: DS.textTertiary }
                    background: ContinuousRect {
                        radius: 8
                        fillColor: DS.bg3
                    }
                }
            }
        }
    }

    // Return applies while Apply is offered (not in a text field that takes it, nor behind the
    // reset question).
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: presenter.returnApplies && footer.visible && !resetConfirm.visible
        onActivated: footer.apply()
    }

    component ApplyLabel: Item {
        property color tint
        implicitWidth: applyRow.implicitWidth
        implicitHeight: applyRow.implicitHeight
        Row {
            id: applyRow
            anchors.centerIn: parent
            spacing: 7
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                size: 11
                weight: "bold"
                name: "checkmark"
                color: parent.parent.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Apply")
                font: DS.font(13, Font.DemiBold)
                color: parent.parent.tint
            }
        }
    }
}
