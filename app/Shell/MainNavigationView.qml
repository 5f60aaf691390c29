import QtQuick
import Kelvara.DesignSystem
import Kelvara.Shell

// The window's frame: the sidebar (248 points, 56 collapsed), a 1-point gradient divider, and the
// detail area that shows either the settings panel or the detail-pane router, never both. The
// state and its rules are MainNavigationModel's.
//
// The pieces are Components; each reads the application from App and is given, once made:
//   sidebar          navigation (the model), libraryViewModel
//   detailRouter     selectedVideoId, videos, libraryViewModel
//   settingsPanel    selectedTab (two-way), signal closeRequested()
//   libraryViewModel made anew each time this view comes on screen (it takes its services in
//                    C++); the model adopts it and starts loadProjects()
// Until App.ready (the container is still being built) the detail area shows the loading page,
// the settings panel waits, and no library view model is made.
Item {
    id: root
    objectName: "mainNavigation"

    property Component sidebar: null
    property Component detailRouter: null
    property Component settingsPanel: null
    property Component libraryViewModel: null
    readonly property MainNavigationModel navigation: model
    readonly property bool ready: App.ready

    implicitWidth: model.minimumWidth
    implicitHeight: model.minimumHeight

    MainNavigationModel {
        id: model
    }

    // Each time the view comes on screen it gets a fresh library view model.
    property bool onScreen: false
    function followVisibility() {
        if (visible && !onScreen && ready) {
            onScreen = true
            model.adoptLibraryViewModel(root.libraryViewModel
                                        ? root.libraryViewModel.createObject(null)
                                        : null)
        } else if (!visible) {
            onScreen = false
        }
    }
    Component.onCompleted: followVisibility()
    onVisibleChanged: followVisibility()
    onReadyChanged: followVisibility()

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }

    Item {
        id: sidebarFrame
        objectName: "sidebarFrame"
        width: model.sidebarWidth
        height: parent.height
        clip: true
        Behavior on width {
            NumberAnimation {
                duration: model.sidebarAnimationDuration
                easing.type: Easing.Bezier
                easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
            }
        }

        Loader {
            id: sidebarLoader
            objectName: "sidebarLoader"
            anchors.fill: parent
            sourceComponent: root.sidebar
            onLoaded: {
                item.navigation = model
                item.libraryViewModel = Qt.binding(() => model.libraryViewModel)
            }
        }
    }

    Rectangle {
        id: divider
        objectName: "divider"
        x: sidebarFrame.width
        width: 1
        height: parent.height
        gradient: Gradient {
            GradientStop { position: 0; color: model.dividerTop }
            GradientStop { position: 1; color: model.dividerBottom }
        }
    }

    Rectangle {
        id: detailArea
        objectName: "detailArea"
        anchors.left: divider.right
        anchors.right: parent.right
        height: parent.height
        color: DS.bg1

        Loader {
            id: routerLoader
            objectName: "routerLoader"
            anchors.fill: parent
            active: !model.showSettings || !root.ready
            sourceComponent: root.ready ? root.detailRouter : loadingPage
            onLoaded: {
                if (!root.ready) return
                item.selectedVideoId = Qt.binding(() => model.selectedVideoId)
                item.videos = Qt.binding(() => model.libraryViewModel ? model.libraryViewModel.filteredProjects : [])
                item.libraryViewModel = Qt.binding(() => model.libraryViewModel)
            }
        }
        Loader {
            id: settingsLoader
            objectName: "settingsLoader"
            anchors.fill: parent
            active: model.showSettings && root.ready
            sourceComponent: root.settingsPanel
            onLoaded: {
                item.closeRequested.connect(model.closeSettings)
            }
        }
        // The panel's tab follows "openSettings", and the panel's own choice goes back to the
        // model.
        Binding {
            target: settingsLoader.item
            property: "selectedTab"
            value: model.settingsTab
            when: settingsLoader.status === Loader.Ready
        }
        Connections {
            target: settingsLoader.item
            ignoreUnknownSignals: true
            function onSelectedTabChanged() { model.settingsTab = settingsLoader.item.selectedTab }
        }
    }

    Component {
        id: loadingPage
        LoadingPage {}
    }
}
