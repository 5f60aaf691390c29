import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem
import Kelvara.Account

// The sheet shown when Analyze is pressed while signed out: the wordmark above the sign-in card.
// It never closes itself: `verified` and `cancelled` tell the presenter to lower its flag.
Item {
    id: sheet

    property alias account: cardModel.account
    readonly property alias cardModel: cardModel

    signal verified()
    signal cancelled()

    width: 400
    implicitHeight: content.implicitHeight + 48
    height: implicitHeight
    focus: true
    // Escape reaches the sheet from whichever of its fields has the focus.
    Keys.onEscapePressed: sheet.cancelled()

    SignInCardModel {
        id: cardModel
        heading: "Sign in to analyze"
        successMessage: "Signed in \u2014 resuming Analyze\u2026"
        onVerified: sheet.verified()
    }

    Rectangle {
        anchors.fill: parent
        color: DS.bg2
    }

    ColumnLayout {
        id: content
        x: 24
        y: 24
        width: sheet.width - 48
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
        onClicked: sheet.cancelled()
    }

    // A sheet that opens takes the keyboard, so Escape closes it before anything is clicked.
    Component.onCompleted: forceActiveFocus()

}
