import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The confirmation between "Delete…" and the deletion: the person types "DELETE"; the red
// Delete is enabled only for exactly that and while no deletion runs. Cancel always works.
// It keeps no state of its own: everything follows the model.
Rectangle {
    id: sheet
    required property AccountSettingsModel model

    width: 380
    implicitHeight: column.implicitHeight + 48
    color: DS.bg2
    radius: 10

    Column {
        id: column
        x: 24; y: 24
        width: parent.width - 48
        spacing: 16

        Column {
            width: parent.width
            spacing: 6
            Text {
                text: qsTr("Delete account?")
                font: DS.font(15, Font.DemiBold)
                color: DS.textPrimary
            }
            Text {
                width: parent.width
                text: qsTr("This permanently deletes your account and any credits left on it. It can’t be undone.")
                font: DS.font(12)
                color: DS.textTertiary
                wrapMode: Text.Wrap
                lineHeight: 1.15
            }
        }

        Column {
            width: parent.width
            spacing: 6
            Text {
                textFormat: Text.StyledText
                text: qsTr("Type %1 to confirm").arg("<font face=\"" + DS.monospacedFamily + "\" color=\"" + DS.textPrimary + "\"><b>DELETE</b></font>")
                font: DS.font(11)
                color: DS.textTertiary
            }
            Rectangle {
                width: parent.width
                height: 30
                radius: 6
                color: Qt.rgba(0, 0, 0, 0.25)
                border.color: DS.white10
                border.width: 1
                TextInput {
                    id: field
                    objectName: "confirmField"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Type %1 to confirm").arg("DELETE")
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    verticalAlignment: TextInput.AlignVCenter
                    font: DS.monoFont(13)
                    color: DS.textPrimary
                    clip: true
                    text: sheet.model.deleteConfirmText
                    onTextEdited: sheet.model.deleteConfirmText = text
                    focus: true
                    Text {
                        objectName: "confirmPlaceholder"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "DELETE"
                        font: field.font
                        color: DS.textTertiary
                        visible: field.text.length === 0
                    }
                }
            }
        }

        AccountErrorLine {
            objectName: "sheetError"
            visible: sheet.model.actionError.length > 0
            message: sheet.model.actionError
            fontSize: 11.5
        }

        Row {
            anchors.right: parent.right
            spacing: 10
            SecondaryButton {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                font: DS.font(12, Font.Medium)
                horizontalPadding: 16
                implicitHeight: 30
                onClicked: sheet.model.cancelDeleteSheet()
            }
            T.Button {
                id: deleteButton
                objectName: "deleteButton"
                Accessible.name: text
                text: qsTr("Delete")
                enabled: sheet.model.deleteEnabled
                implicitHeight: 30
                implicitWidth: deleteLabel.implicitWidth + 32
                contentItem: Item {
                    Row {
                        id: deleteLabel
                        anchors.centerIn: parent
                        spacing: 5
                        AccountSpinner {
                            objectName: "deleteSpinner"
                            visible: sheet.model.deleting
                            color: DS.danger
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: deleteButton.text
                            font: DS.font(12, Font.DemiBold)
                            color: DS.danger
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
                background: ContinuousRect {
                    objectName: "deleteSurface"
                    radius: 6
                    fillColor: deleteButton.enabled ? DS.dangerSoft : "transparent"
                    borderColor: Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, deleteButton.enabled ? 0.5 : 0.2)
                    borderWidth: 1
                }
                onClicked: sheet.model.confirmDeleteAccount()
            }
        }
    }
}
