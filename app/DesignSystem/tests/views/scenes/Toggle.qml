import QtQuick
import Kelvara.DesignSystem

Rectangle {
    required property QtObject model
    color: DS.bg1

    DSToggle {
        objectName: "toggle"
        x: 40
        y: 40
        isOn: model.enabled
        onEdited: (value) => model.enabled = value
    }
}
