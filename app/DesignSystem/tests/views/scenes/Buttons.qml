import QtQuick
import Kelvara.DesignSystem

Rectangle {
    required property QtObject actions
    color: DS.bg1

    Row {
        x: 40
        y: 40
        spacing: 40
        AccentCTAButton { objectName: "accent"; text: "Analyze"; onClicked: actions.trigger("accent") }
        SecondaryButton { objectName: "secondary"; text: "Preview"; onClicked: actions.trigger("secondary") }
    }
}
