import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem
import Kelvara.Shell

// The main window's menu bar: File (Import Video..., Export…, Quit), Edit (Settings…), Help
// (About Kelvara). Each item only posts its notification (AppCommands).
MenuBar {
    id: bar
    objectName: "menuBar"

    palette.window: DS.bg0
    palette.windowText: DS.textPrimary
    palette.base: DS.bg2
    palette.text: DS.textPrimary
    palette.button: DS.bg0
    palette.buttonText: DS.textPrimary
    palette.highlight: DS.accent
    palette.highlightedText: DS.onAccent
    palette.light: DS.bg3
    palette.midlight: DS.bg2
    palette.mid: DS.bg2
    palette.dark: DS.bg0
    palette.shadow: DS.bg0

    Menu {
        objectName: "fileMenu"
        title: AppCommands.fileMenuTitle
        Action {
            objectName: "importAction"
            text: AppCommands.importLabel
            shortcut: AppCommands.importShortcut
            onTriggered: AppCommands.importVideo()
        }
        Action {
            objectName: "exportAction"
            text: AppCommands.exportLabel
            shortcut: AppCommands.exportShortcut
            onTriggered: AppCommands.exportClips()
        }
        MenuSeparator {}
        Action {
            objectName: "quitAction"
            text: AppCommands.quitLabel
            shortcut: AppCommands.quitShortcut
            onTriggered: AppCommands.quit()
        }
    }
    Menu {
        objectName: "editMenu"
        title: AppCommands.editMenuTitle
        Action {
            objectName: "settingsAction"
            text: AppCommands.settingsLabel
            shortcut: AppCommands.settingsShortcut
            onTriggered: AppCommands.settings()
        }
    }
    Menu {
        objectName: "helpMenu"
        title: AppCommands.helpMenuTitle
        Action {
            objectName: "aboutAction"
            text: AppCommands.aboutLabel
            onTriggered: AppCommands.about()
        }
    }
}
