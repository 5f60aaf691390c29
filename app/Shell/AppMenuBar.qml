import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem
import Kelvara.Shell

// The main window's menu bar: File (Import Video..., Export…, Quit), Edit (Settings…), Help
// (About Kelvara). Each item only posts its notification (AppCommands) and shows its shortcut
// beside its label.
MenuBar {
    id: bar
    objectName: "menuBar"

    // One height in every interface language: the CJK faces' taller lines must not grow the bar,
    // nor the Basic style's 40-pixel background.
    implicitHeight: 28
    delegate: MenuBarItem {
        implicitHeight: 28
        topPadding: 0
        bottomPadding: 0
    }

    // A menu entry: the label on the left, the action's shortcut on the right.
    component ShortcutMenuItem: MenuItem {
        id: entry
        readonly property string shortcutText: entry.action && entry.action.shortcut ? String(entry.action.shortcut) : ""
        Accessible.name: text
        contentItem: Item {
            implicitWidth: label.implicitWidth + (keys.text.length > 0 ? 32 + keys.implicitWidth : 0)
            implicitHeight: Math.max(label.implicitHeight, keys.implicitHeight)
            Text {
                id: label
                objectName: "menuItemLabel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : entry.palette.text
            }
            Text {
                id: keys
                objectName: "menuItemShortcut"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.shortcutText
                font: entry.font
                color: entry.highlighted ? entry.palette.highlightedText : DS.textTertiary
            }
        }
    }

    // A drop-down menu: a raised panel with an edge, so it stands apart from the sidebar and the
    // detail pane it opens over.
    component AppMenu: Menu {
        delegate: Component {
            ShortcutMenuItem {}
        }
        // Set here: a popup made from a component does not take the bar's palette.
        palette.text: DS.textPrimary
        palette.windowText: DS.textPrimary
        palette.highlight: DS.accent
        palette.highlightedText: DS.onAccent
        palette.light: DS.bg3
        palette.midlight: DS.bg3
        palette.mid: DS.bg3
        palette.shadow: DS.bg0
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 40
            color: DS.bg2
            border.color: DS.bg3
            radius: 6
        }
    }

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

    AppMenu {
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
    AppMenu {
        objectName: "editMenu"
        title: AppCommands.editMenuTitle
        Action {
            objectName: "settingsAction"
            text: AppCommands.settingsLabel
            shortcut: AppCommands.settingsShortcut
            onTriggered: AppCommands.settings()
        }
    }
    AppMenu {
        objectName: "helpMenu"
        title: AppCommands.helpMenuTitle
        Action {
            objectName: "aboutAction"
            text: AppCommands.aboutLabel
            onTriggered: AppCommands.about()
        }
    }
}
