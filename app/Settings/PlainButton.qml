import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The settings' small outlined text button: 12-pt medium text, no fill, a 1-pt border on a
// radius-6 shape; dimmed while disabled. The caller sets its height and horizontal padding.
T.Button {
    id: control
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text

    font: DS.font(12, Font.Medium)
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 24

    background: ContinuousRect {
        radius: 6
        fillColor: "transparent"
        borderColor: DS.white10
        borderWidth: 1
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: DS.textPrimary
        opacity: control.enabled ? 1 : 0.4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
