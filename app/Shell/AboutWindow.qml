import QtQuick
import Kelvara.DesignSystem
import Kelvara.Shell

// The About window: fixed at its content's size, centred when it opens (AboutWindowOpener).
Window {
    title: AppCommands.aboutLabel
    width: 420
    height: 300
    color: DS.bg1

    ShellPlaceholder {
        anchors.fill: parent
        pageName: "About"
    }
}
