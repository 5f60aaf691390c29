import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The storage tab's outlined text button: 12-pt medium label, 12 at the sides, 28 tall, a
// 1-pt hairlineStrong border on a radius-6 continuous rectangle, no fill.
T.AbstractButton {
    id: control
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 28

    contentItem: Text {
        id: label
        text: control.text
        font: DS.font(12, Font.Medium)
        color: DS.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: ContinuousRect {
        radius: 6
        fillColor: "transparent"
        borderColor: DS.white10
        borderWidth: 1
    }
}
