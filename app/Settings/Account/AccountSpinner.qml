import QtQuick
import Kelvara.DesignSystem
import Kelvara.Settings

// The small progress indicator of the account screens.
AccountGlyph {
    name: "arrow.clockwise"
    color: DS.textTertiary
    width: 11; height: 11
    RotationAnimator on rotation {
        from: 0; to: 360; duration: 900; loops: Animation.Infinite
        running: parent && parent.visible
    }
}
