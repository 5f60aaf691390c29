import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem
import Kelvara.Shell

// The main window: the menu bar and the root view over the shared container.
ApplicationWindow {
    id: window
    objectName: "mainWindow"

    property QtObject appContainer: null

    width: 1280
    height: 800
    minimumWidth: content.navigation.minimumWidth
    minimumHeight: content.navigation.minimumHeight + (menuBar ? menuBar.height : 0)
    visible: true
    title: content.windowTitle
    color: DS.bg1

    palette.window: DS.bg1
    palette.windowText: DS.textPrimary
    palette.base: DS.bg2
    palette.text: DS.textPrimary
    palette.button: DS.bg2
    palette.buttonText: DS.textPrimary
    palette.highlight: DS.accent
    palette.highlightedText: DS.onAccent

    menuBar: AppMenuBar {}

    ContentView {
        id: content
        objectName: "contentView"
        anchors.fill: parent
        appContainer: window.appContainer
    }

    AboutWindowOpener {
        window: Component { AboutWindow {} }
    }
}
