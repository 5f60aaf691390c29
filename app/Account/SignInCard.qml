import QtQuick
import QtQuick.Layouts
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

        Item {
            objectName: "sendCodeButton"
            Layout.fillWidth: true
            implicitHeight: 34
            enabled: card.model.sendEnabled
            ContinuousRect {
                anchors.fill: parent
                radius: 7
                fillColor: DS.accent
            }
            Row {
                anchors.centerIn: parent
                spacing: 6
                BusyDots { visible: card.model.isSending; color: DS.onAccent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "sendCodeLabel"
                    text: card.model.isSending ? qsTr("Sending…") : qsTr("Send code")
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
            MouseArea {
                anchors.fill: parent
                onClicked: card.model.sendCode()
            }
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
            Item {
                objectName: "continueButton"
                Layout.fillWidth: true
                visible: card.model.sessionNotice.length > 0
                implicitHeight: 30
                ContinuousRect {
                    anchors.fill: parent
                    radius: 7
                    fillColor: DS.accent
                }
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Continue")
                    font: DS.font(13, Font.DemiBold)
                    color: DS.onAccent
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.model.acknowledge()
                }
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
            Text {
                objectName: "resendButton"
                text: card.model.resendLabel
                font: DS.font(12, Font.Medium)
                color: card.model.resendIn < 1 ? DS.accent : Qt.rgba(1, 1, 1, 0.28)
                opacity: card.model.resendEnabled || card.model.resendIn > 0 ? 1 : 0.5
                MouseArea {
                    anchors.fill: parent
                    enabled: card.model.resendEnabled
                    onClicked: card.model.resendCode()
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "differentEmailButton"
                text: qsTr("Use a different email")
                font: DS.font(12, Font.Medium)
                color: DS.textTertiary
                opacity: card.model.useDifferentEmailEnabled ? 1 : 0.5
                MouseArea {
                    anchors.fill: parent
                    enabled: card.model.useDifferentEmailEnabled
                    onClicked: card.model.useDifferentEmail()
                }
            }
        }
    }
}
