import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Account

// The general sign-in sheet, laid over the whole window: a dimmed backdrop and, centred, the
// wordmark above the sign-in card. A click on the backdrop, the close button or Escape emit
// `closed`; a successful sign-in emits `closed`, then `verified` (the container refreshes its
// signed-in flag from the stored session). The presenter removes the sheet on `closed`.
Item {
    id: sheet

    property alias account: cardModel.account
    readonly property alias cardModel: cardModel

    signal closed()
    signal verified()

    anchors.fill: parent
    focus: true
    // Escape reaches the sheet from whichever of its fields has the focus.
    Keys.onEscapePressed: sheet.closed()

    SignInCardModel {
        id: cardModel
        heading: "Sign in to Kelvara"
        successMessage: "Signed in \u2014 welcome to Kelvara."
        onVerified: {
            sheet.closed()
            sheet.verified()
        }
    }

    Rectangle {
        objectName: "signInBackdrop"
        anchors.fill: parent
        color: Qt.rgba(10 / 255, 14 / 255, 19 / 255, 0.6)
        MouseArea {
            anchors.fill: parent
            onClicked: sheet.closed()
        }
    }

    Item {
        id: card
        objectName: "signInCard"
        anchors.centerIn: parent
        width: 400
        height: content.implicitHeight + 48

        ContinuousRect {
            anchors.fill: parent
            radius: 14
            fillColor: DS.bg2
            borderWidth: 1
            borderColor: Qt.rgba(1, 1, 1, 0.10)
            shadowColor: Qt.rgba(0, 0, 0, 0.5)
            shadowRadius: 45
            shadowOffsetY: 15
        }
        // Clicks on the card's empty parts stay on the card.
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: card.width - 48
            spacing: 18
            KelvaraWordmark { fontSize: 22 }
            SignInCard {
                Layout.fillWidth: true
                model: cardModel
            }
        }

        CloseButton {
            objectName: "closeButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            onClicked: sheet.closed()
        }
    }

    // A sheet that opens takes the keyboard, so Escape closes it before anything is clicked.
    Component.onCompleted: forceActiveFocus()

}
