import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvara.DesignSystem

// "Delete clip" in the editor's header: asks first, in a modal dialog, and only its destructive
// button emits deleteConfirmed(). Greyed and inert while `deleteDisabled` (the clip re-renders).
Item {
    id: root

    property bool deleteDisabled: false
    readonly property bool confirmOpen: dialog.visible

    signal deleteConfirmed()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    T.AbstractButton {
        id: button
        objectName: "deleteClipButton"
        height: 28
        implicitHeight: 28
        leftPadding: 10
        rightPadding: 10
        implicitWidth: label.implicitWidth + leftPadding + rightPadding
        enabled: !root.deleteDisabled
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Delete clip")
        C.ToolTip.visible: hovered
        C.ToolTip.delay: 600
        C.ToolTip.text: qsTr("Delete this clip")

        readonly property bool lit: hovered && enabled
        readonly property color labelColor: !enabled ? DS.white28 : (lit ? DS.danger : DS.textTertiary)

        background: ContinuousRect {
            objectName: "deleteClipFill"
            radius: 7
            fillColor: button.lit ? Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.10) : "transparent"
            Behavior on fillColor {
                enabled: !DS.reduceMotion
                ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing }
            }
        }
        contentItem: Item {
            implicitWidth: label.implicitWidth
            Row {
                id: label
                anchors.centerIn: parent
                spacing: 5
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 11
                    height: 11
                    size: 11
                    name: "trash"
                    color: button.labelColor
                }
                Text {
                    objectName: "deleteClipLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Delete clip")
                    font: DS.font(12.5, Font.Medium)
                    color: button.labelColor
                }
            }
        }
        onClicked: dialog.open()
    }

    C.Dialog {
        id: dialog
        objectName: "deleteClipDialog"
        parent: C.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: C.Popup.CloseOnEscape
        width: 380
        padding: 20

        C.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

        background: Rectangle {
            radius: 12
            color: DS.bg3
            border.color: DS.white10
            border.width: 1
        }
        header: Text {
            objectName: "deleteClipDialogTitle"
            text: qsTr("Delete this clip?")
            font: DS.font(14, Font.DemiBold)
            color: DS.textPrimary
            topPadding: 20
            leftPadding: 20
            rightPadding: 20
        }
        contentItem: Text {
            objectName: "deleteClipDialogMessage"
            text: qsTr("This permanently removes this clip and its rendered file. To bring it back you'd need to re-analyze the video.")
            font: DS.font(12.5)
            color: DS.textSecondary
            wrapMode: Text.WordWrap
        }
        footer: Item {
            implicitHeight: buttons.implicitHeight + 36
            RowLayout {
                id: buttons
                anchors { right: parent.right; rightMargin: 20; top: parent.top; topMargin: 16 }
                spacing: 8
                SecondaryButton {
                    objectName: "deleteClipCancel"
                    text: qsTr("Cancel")
                    onClicked: dialog.close()
                }
                SecondaryButton {
                    id: destructive
                    objectName: "deleteClipConfirm"
                    text: qsTr("Delete clip")
                    contentItem: Text {
                        text: destructive.text
                        font: destructive.font
                        color: DS.danger
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: {
                        dialog.close()
                        root.deleteConfirmed()
                    }
                }
            }
        }
    }
}
