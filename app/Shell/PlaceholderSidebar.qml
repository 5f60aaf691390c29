import QtQuick
import Kelvara.DesignSystem
import Kelvara.Shell

// A plain sidebar until the library's own arrives: the library's videos by title (selectable),
// the collapse toggle, a settings button and an import button.
//   navigation        MainNavigationModel: selectedVideoId, selectVideo(id), sidebarCollapsed,
//                     toggleSidebar(), showSettings
//   libraryViewModel  the current library view model, or null
Item {
    id: root
    objectName: "placeholder:sidebar"

    property QtObject navigation: null
    property QtObject libraryViewModel: null
    readonly property bool collapsed: navigation ? navigation.sidebarCollapsed : false
    /// Shown under the list while the sidebar is expanded and App is ready (the account footer:
    /// before, there is no account state to show).
    property Component footer: null

    Rectangle {
        anchors.fill: parent
        color: DS.bg0
    }

    SecondaryButton {
        id: toggle
        objectName: "sidebarToggle"
        x: 12
        y: 12
        width: 32
        height: 28
        text: root.collapsed ? "\u203a" : "\u2039"
        Accessible.name: root.collapsed ? qsTr("Show sidebar") : qsTr("Hide sidebar")
        onClicked: root.navigation.toggleSidebar()
    }

    ListView {
        id: list
        objectName: "sidebarVideos"
        visible: !root.collapsed
        anchors.top: toggle.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footerLoader.top
        clip: true
        model: root.libraryViewModel ? root.libraryViewModel.filteredProjects : []
        delegate: Rectangle {
            required property var modelData
            readonly property string videoId: String(modelData.id)
            objectName: "sidebarVideo:" + videoId
            activeFocusOnTab: true
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.title
            Accessible.selectable: true
            Accessible.selected: root.navigation && root.navigation.selectedVideoId === videoId
            Accessible.onPressAction: root.navigation.selectVideo(videoId)
            Keys.onSpacePressed: root.navigation.selectVideo(videoId)
            Keys.onReturnPressed: root.navigation.selectVideo(videoId)
            border.width: activeFocus ? 1 : 0
            border.color: DS.accent
            width: list.width
            height: 32
            color: root.navigation && root.navigation.selectedVideoId === videoId ? DS.accentSoft : "transparent"
            Text {
                anchors.verticalCenter: parent.verticalCenter
                x: 16
                width: parent.width - 24
                text: modelData.title
                color: DS.textPrimary
                elide: Text.ElideRight
                font: DS.font(13, Font.Normal)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.navigation.selectVideo(parent.videoId)
            }
        }
    }

    Loader {
        id: footerLoader
        objectName: "sidebarFooter"
        // Not the loader's own sourceComponent: it signals that again while it loads.
        active: !root.collapsed && root.footer !== null && App.ready
        sourceComponent: root.footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: 12
        height: active && item ? item.implicitHeight : 0
    }

    Column {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8
        SecondaryButton {
            objectName: "sidebarImport"
            width: parent.width
            text: root.collapsed ? "+" : AppCommands.importLabel
            Accessible.name: AppCommands.importLabel
            onClicked: AppCommands.importVideo()
        }
        SecondaryButton {
            objectName: "sidebarSettings"
            width: parent.width
            text: root.collapsed ? "\u2699" : AppCommands.settingsLabel
            Accessible.name: AppCommands.settingsLabel
            onClicked: AppCommands.settings()
        }
    }
}
