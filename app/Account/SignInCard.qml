import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Account

// The sign-in card: the e-mail step, then the code step, all state and texts from the model.
// It draws no background of its own; the host frames it.
ColumnLayout {
    id: card

    required property SignInCardModel model

    spacing: 14

    // Header
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            objectName: "signInTitle"
            Layout.fillWidth: true
            text: card.model.title
            font: DS.font(16, Font.Bold, -0.24)
            color: DS.textPrimary
        }
        Text {
            objectName: "signInSubtitle"
            Layout.fillWidth: true
            text: card.model.subtitle
            font: DS.font(12)
            color: DS.textTertiary
            wrapMode: Text.Wrap
        }
    }

    // E-mail step
    ColumnLayout {
        objectName: "emailStep"
        Layout.fillWidth: true
        visible: !card.model.isCodeStep
        spacing: 10

        Item {
            Layout.fillWidth: true
            implicitHeight: 34
            ContinuousRect {
                anchors.fill: parent
                radius: 7
                fillColor: Qt.rgba(0, 0, 0, 0.25)
                borderWidth: 1
                borderColor: Qt.rgba(1, 1, 1, 0.10)
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 8
                Text {
                    text: "\u2709"
                    font: DS.font(12)
                    color: Qt.rgba(1, 1, 1, 0.28)
                }
                TextInput {
                    id: emailField
                    objectName: "emailField"
                    Layout.fillWidth: true
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: qsTr("Email address")
                    clip: true
                    font: DS.font(13)
                    color: DS.textPrimary
                    text: card.model.email
                    onTextEdited: card.model.email = text
                    Keys.onReturnPressed: card.model.sendCode()
                    Keys.onEnterPressed: card.model.sendCode()
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: emailField.text.length === 0
                        text: "you@example.com"
                        font: emailField.font
                        color: Qt.rgba(1, 1, 1, 0.28)
                    }
                }
            }
        }

        ErrorRow {
            objectName: "emailError"
            Layout.fillWidth: true
            visible: card.model.showsEmailError
            message: card.model.errorMessage
        }

        T.AbstractButton {
            id: sendCodeButton
            objectName: "sendCodeButton"
            focusPolicy: Qt.TabFocus
            Accessible.name: text
            Layout.fillWidth: true
            implicitHeight: 34
            enabled: card.model.sendEnabled
            text: card.model.isSending ? qsTr("Sending…") : qsTr("Send code")
            background: ContinuousRect {
                radius: 7
                fillColor: DS.accent
                borderWidth: sendCodeButton.visualFocus ? 2 : 0
                borderColor: DS.textPrimary
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    BusyDots { visible: card.model.isSending; color: DS.onAccent; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        objectName: "sendCodeLabel"
                        text: sendCodeButton.text
                        font: DS.font(13, Font.DemiBold)
                        color: DS.onAccent
                    }
                    Text {
                        visible: !card.model.isSending
                        text: "\u2192"
                        font: DS.font(11, Font.DemiBold)
                        color: DS.onAccent
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            onClicked: card.model.sendCode()
        }
    }

    // Code step
    ColumnLayout {
        objectName: "codeStep"
        Layout.fillWidth: true
        visible: card.model.isCodeStep
        spacing: 10

        Text {
            text: qsTr("Verification code")
            font: DS.font(11, Font.Medium)
            color: DS.textTertiary
        }

        RowLayout {
            objectName: "codeCells"
            Layout.fillWidth: true
            spacing: 5
            Repeater {
                model: 6
                CodeCell {
                    required property int modelData
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    model: card.model
                    index: modelData
                }
            }
        }

        Row {
            objectName: "verifyingRow"
            Layout.alignment: Qt.AlignHCenter
            visible: card.model.isVerifying
            spacing: 6
            BusyDots { color: DS.textTertiary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: qsTr("Verifying…")
                font: DS.font(12)
                color: DS.textTertiary
            }
        }

        ColumnLayout {
            objectName: "successRow"
            Layout.fillWidth: true
            visible: card.model.isSuccess
            spacing: 8
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    size: 12.5
                    weight: "semibold"
                    color: DS.success
                }
                Text {
                    objectName: "successMessage"
                    text: card.model.successMessage
                    font: DS.font(12.5, Font.DemiBold)
                    color: DS.success
                }
            }
            Text {
                objectName: "sessionNotice"
                Layout.fillWidth: true
                visible: card.model.sessionNotice.length > 0
                text: card.model.sessionNotice
                font: DS.font(12)
                color: DS.warning
                wrapMode: Text.Wrap
            }
            T.AbstractButton {
                id: continueButton
                objectName: "continueButton"
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                Layout.fillWidth: true
                visible: card.model.sessionNotice.length > 0
                implicitHeight: 30
                text: qsTr("Continue")
                background: ContinuousRect {
                    radius: 7
                    fillColor: DS.accent
                    borderWidth: continueButton.visualFocus ? 2 : 0
                    borderColor: DS.textPrimary
                }
                contentItem: Text {
                    text: continueButton.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: DS.font(13, Font.DemiBold)
                    color: DS.onAccent
                }
                onClicked: card.model.acknowledge()
            }
        }

        ErrorRow {
            objectName: "codeError"
            Layout.fillWidth: true
            visible: card.model.showsCodeError
            message: card.model.errorMessage
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 2
            T.AbstractButton {
                id: resendButton
                objectName: "resendButton"
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                text: card.model.resendLabel
                enabled: card.model.resendEnabled
                implicitWidth: resendLabel.implicitWidth
                implicitHeight: resendLabel.implicitHeight
                opacity: card.model.resendEnabled || card.model.resendIn > 0 ? 1 : 0.5
                contentItem: Text {
                    id: resendLabel
                    text: resendButton.text
                    font: DS.font(12, Font.Medium)
                    color: card.model.resendIn < 1 ? DS.accent : Qt.rgba(1, 1, 1, 0.28)
                }
                onClicked: card.model.resendCode()
            }
            Item { Layout.fillWidth: true }
            T.AbstractButton {
                id: differentEmailButton
                objectName: "differentEmailButton"
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                text: qsTr("Use a different email")
                enabled: card.model.useDifferentEmailEnabled
                implicitWidth: differentEmailLabel.implicitWidth
                implicitHeight: differentEmailLabel.implicitHeight
                opacity: card.model.useDifferentEmailEnabled ? 1 : 0.5
                contentItem: Text {
                    id: differentEmailLabel
                    text: differentEmailButton.text
                    font: DS.font(12, Font.Medium)
                    color: DS.textTertiary
                }
                onClicked: card.model.useDifferentEmail()
            }
        }
    }
}
