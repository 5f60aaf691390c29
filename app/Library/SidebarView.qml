import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem
import Kelvara.Shell
import Kelvara.Library

// The library sidebar: the expanded column (filter field, toggle, "New Import", the "LIBRARY"
// heading with its count, the video list, the account footer) or the collapsed rail (toggle,
// import, thumbnails, sign-in, settings). Both offer a row's context menu; the delete
// confirmation, a refused delete and the duplicate notice show as alerts in either layout. What
// it shows and does is SidebarController's; the selection, the collapsed flag and the settings
// flag are the navigation's.
//   navigation        MainNavigationModel (selectedVideoId, sidebarCollapsed, showSettings, …)
//   libraryViewModel  the current LibraryViewModel, or null
//   footer            the account footer, shown under the list while expanded, the settings
//                     panel is closed and App is ready
Item {
    id: root
    objectName: "sidebarView"

    property QtObject navigation: null
    property QtObject libraryViewModel: null
    property Component footer: null
    readonly property bool collapsed: navigation ? navigation.sidebarCollapsed : false
    readonly property bool settingsOpen: navigation ? navigation.showSettings : false
    readonly property string selectedVideoId: navigation ? navigation.selectedVideoId : ""
    readonly property SidebarController controller: controller

    SidebarController {
        id: controller
        libraryViewModel: root.libraryViewModel
        navigation: root.navigation
    }
    // Before a screenful of rows comes in, the lists set aside the rows they show, to take them
    // back for the new ones.
    Connections {
        target: controller.rows
        function onShownRowsLeft() {
            list.forceLayout()
            railList.forceLayout()
        }
    }

    function toggle() {
        if (root.navigation) root.navigation.toggleSidebar()
    }
    function openMenu(item, position, videoId) {
        menu.videoId = videoId
        menu.popup(item, position.x, position.y)
    }

    VisualEffectView {
        id: background
        objectName: "sidebarBackground"
        anchors.fill: parent
        material: "sidebar"
        blendingMode: "behindWindow"
    }

    // ---- The expanded column (laid out at its full width, so the frame's animation clips it) ----
    Item {
        id: column
        objectName: "sidebarColumn"
        visible: !root.collapsed
        width: Math.max(root.width, 248)
        height: root.height

        SearchField {
            id: search
            objectName: "sidebarSearch"
            visible: root.libraryViewModel !== null
            x: 12
            y: 12
            width: columnToggle.x - 6 - x
            text: root.libraryViewModel ? root.libraryViewModel.searchText : ""
            onTextEdited: (text) => { if (root.libraryViewModel) root.libraryViewModel.searchText = text }
        }
        SidebarToggleButton {
            id: columnToggle
            objectName: "sidebarToggle"
            x: column.width - 12 - width
            y: 12
            onClicked: root.toggle()
        }

        Button {
            id: importButton
            objectName: "sidebarImport"
            x: 6
            y: 12 + 28 + 4 + 6
            width: column.width - 12
            height: 30
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            text: qsTr("New Import")
            Accessible.name: text
            padding: 0
            background: SidebarNavButtonStyle { control: importButton }
            contentItem: Item {
                DSSymbol {
                    id: importPlus
                    x: 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    size: 12
                    name: "plus"
                    color: DS.textTertiary
                }
                Text {
                    objectName: "sidebarImportLabel"
                    anchors.left: importPlus.right
                    anchors.leftMargin: 10
                    anchors.right: importBadge.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: importButton.text
                    font: DS.font(12.5, Font.Medium)
                    color: DS.textSecondary
                    elide: Text.ElideRight
                }
                KeyboardBadge {
                    id: importBadge
                    objectName: "sidebarImportBadge"
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppCommands.importShortcut
                }
            }
            onClicked: controller.importVideo()
        }

        Item {
            id: heading
            objectName: "libraryHeading"
            x: 12
            y: importButton.y + importButton.height + 4 + 14
            width: column.width - 24
            height: Math.max(headingLabel.implicitHeight, countLabel.implicitHeight)
            CapsSectionLabel {
                id: headingLabel
                objectName: "libraryHeadingLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("LIBRARY")
                color: DS.white28
            }
            Text {
                id: countLabel
                objectName: "libraryCount"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: String(controller.count)
                font: DS.monoFont(10.5)
                color: DS.white28
            }
        }

        ListView {
            id: list
            objectName: "sidebarVideos"
            anchors.top: heading.bottom
            anchors.topMargin: 6
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: footerBlock.top
            clip: true
            spacing: 1
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            // Only the list on screen makes rows: the other would rebuild its own on each keystroke.
            model: root.collapsed ? [] : controller.rows
            // A row the filter drops waits in a pool for the next one it brings in: taking a row
            // from it costs new values, where making one costs its shapes, texts and handlers.
            reuseItems: true
            // No highlight is drawn (the selection is the row's own), and the default one chased
            // the current row after a filter change without end, a frame every few milliseconds.
            highlightFollowsCurrentItem: false
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: list.contentHeight > list.height }
            Keys.onUpPressed: controller.selectNeighbour(-1)
            Keys.onDownPressed: controller.selectNeighbour(1)
            delegate: SidebarVideoRow {
                required property var modelData
                // A pooled row is hidden (neither drawn nor read out) and comes back as another
                // video's at once, without fading from the look it had.
                ListView.onPooled: {
                    animated = false
                    visible = false
                }
                ListView.onReused: {
                    visible = true
                    animated = true
                }
                objectName: "sidebarVideo:" + modelData.id
                x: 6
                width: list.width - 12
                video: modelData
                isSelected: root.selectedVideoId === modelData.id
                onClicked: {
                    list.forceActiveFocus()
                    controller.select(modelData.id)
                }
                onContextMenuRequested: (position) => root.openMenu(this, position, modelData.id)
            }
        }

        // The account footer under a divider, absent while the settings panel is open.
        Column {
            id: footerBlock
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            visible: footerLoader.active
            height: visible ? implicitHeight : 0
            Rectangle {
                objectName: "sidebarFooterDivider"
                width: parent.width
                height: 1
                color: DS.white06
            }
            Item { width: 1; height: 8 }
            Loader {
                id: footerLoader
                objectName: "sidebarFooter"
                active: !root.collapsed && !root.settingsOpen && root.footer !== null && App.ready
                sourceComponent: root.footer
                width: parent.width
                height: active && item ? item.implicitHeight : 0
            }
            Item { width: 1; height: 10 }
        }
    }

    // ---- The collapsed rail ----
    Item {
        id: rail
        objectName: "sidebarRail"
        visible: root.collapsed
        width: 56
        height: root.height

        SidebarToggleButton {
            id: railToggle
            objectName: "railToggle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            onClicked: root.toggle()
        }
        RailIconButton {
            id: railImport
            objectName: "railImport"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: railToggle.bottom
            anchors.topMargin: 6
            symbol: "plus"
            text: qsTr("New Import")
            onClicked: controller.importVideo()
        }
        Rectangle {
            id: railDivider
            anchors.top: railImport.bottom
            anchors.topMargin: 6
            x: 8
            width: parent.width - 16
            height: 1
            color: DS.white06
        }
        ListView {
            id: railList
            objectName: "railVideos"
            anchors.top: railDivider.bottom
            anchors.topMargin: 6
            anchors.bottom: railSignIn.visible ? railSignIn.top : railSettings.top
            anchors.bottomMargin: 6
            width: parent.width
            clip: true
            spacing: 6
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.collapsed ? controller.rows : []
            highlightFollowsCurrentItem: false  // no highlight drawn; see the list above
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: railList.contentHeight > railList.height }
            Keys.onUpPressed: controller.selectNeighbour(-1)
            Keys.onDownPressed: controller.selectNeighbour(1)
            delegate: Item {
                id: thumb
                required property var modelData
                readonly property bool isSelected: root.selectedVideoId === modelData.id
                objectName: "railVideo:" + modelData.id
                width: railList.width
                height: 28
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.title
                Accessible.selectable: true
                Accessible.selected: isSelected
                ThumbFrame {
                    objectName: "railPoster"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 36
                    height: 28
                    imagePath: thumb.modelData.poster
                    palette: thumb.modelData.palette
                    seed: thumb.modelData.seed
                    ratio: 9 / 7
                    cornerRadius: 6
                    outerClipRadius: 6
                    ContinuousRect {
                        objectName: "railBorder"
                        anchors.fill: parent
                        radius: 6
                        fillColor: "transparent"
                        borderColor: thumb.isSelected ? DS.accent : DS.white06
                        borderWidth: thumb.isSelected ? 2 : 1
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.LeftButton
                    onTapped: {
                        railList.forceActiveFocus()
                        controller.select(thumb.modelData.id)
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: (point) => root.openMenu(thumb, point.position, thumb.modelData.id)
                }
            }
        }
        RailIconButton {
            id: railSignIn
            objectName: "railSignIn"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: railSettings.top
            anchors.bottomMargin: 6
            visible: controller.railShowsSignIn(App.isSignedIn, root.settingsOpen)
            symbol: "person.crop.circle.badge.plus"
            symbolColor: DS.accent
            text: qsTr("Sign in")
            tip: text
            onClicked: controller.presentSignIn()
        }
        RailIconButton {
            id: railSettings
            objectName: "railSettings"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            symbol: "gear"
            text: AppCommands.settingsLabel
            onClicked: controller.openSettings()
        }
    }

    // A plain 28 × 28 icon button of the rail.
    component RailIconButton: AbstractButton {
        id: iconButton
        property string symbol: ""
        property color symbolColor: DS.textSecondary
        property string tip: ""
        width: 28
        height: 28
        focusPolicy: Qt.TabFocus
        hoverEnabled: true
        Accessible.name: text
        background: Item {}
        contentItem: Item {
            DSSymbol {
                anchors.centerIn: parent
                width: 14
                height: 14
                size: 14
                name: iconButton.symbol
                color: iconButton.symbolColor
            }
        }
        ToolTip.visible: tip !== "" && hovered
        ToolTip.delay: 600
        ToolTip.text: tip
    }

    SidebarMenu {
        id: menu
        onReanalyzeChosen: (videoId) => controller.reanalyze(videoId)
        onRestyleChosen: (videoId) => controller.restyle(videoId)
        onDeleteChosen: (videoId) => controller.requestDelete(videoId)
    }

    SidebarAlert {
        objectName: "deleteAlert"
        shown: controller.deleteConfirmationShown
        title: qsTr("Delete Video?")
        message: controller.deleteMessage
        destructiveText: qsTr("Delete")
        cancelText: qsTr("Cancel")
        onDestructive: controller.confirmDelete()
        onCancelled: controller.cancelDelete()
    }
    SidebarAlert {
        objectName: "deleteFailureAlert"
        shown: controller.deleteFailure !== ""
        title: qsTr("Couldn\u2019t delete this video")
        message: controller.deleteFailure
        cancelText: qsTr("OK")
        onCancelled: controller.dismissDeleteFailure()
    }
    SidebarAlert {
        objectName: "duplicateAlert"
        shown: controller.duplicateNotice !== ""
        title: qsTr("Already in library")
        message: controller.duplicateNotice
        cancelText: qsTr("OK")
        onCancelled: controller.dismissDuplicateNotice()
    }
}
