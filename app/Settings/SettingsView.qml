import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Shell
import Kelvara.Settings

// The settings panel, shown in place of the detail pane: a title bar (the selected tab's name and
// Close), a sidebar of the four tabs and the selected tab's page. The owner keeps the selected
// tab: bind `selection` and write it back in `onSelectionEdited`; hide the panel in
// `onCloseRequested`. While the panel is shown it holds one preferences model (made when it
// comes on screen, saved when it leaves) and hands it to the General tab.
Item {
    id: root
    objectName: "settingsView"

    /// The selected tab (a SettingsTab number: general 0, storage 1, account 2, credits 3).
    property int selection: 0
    /// The application's language and updater calls for the General tab.
    property SettingsHooks hooks: null
    /// The core services, handed to the storage page.
    property var services
    /// The account and credits tabs' services (placeholders name the tabs without them).
    property AccountTabServices accountServices: App.accountTabServices

    signal selectionEdited(int tab)
    signal closeRequested()

    readonly property alias panel: panel
    readonly property string title: panel.tabLabel(root.selection)

    SettingsPanelModel { id: panel }

    Component.onCompleted: if (visible) panel.appear()
    onVisibleChanged: visible ? panel.appear() : panel.disappear()

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }

    // Title bar.
    Item {
        id: titleBar
        objectName: "settingsTitleBar"
        width: parent.width
        height: 48

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.015) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
        Text {
            objectName: "settingsTitle"
            anchors.left: parent.left
            anchors.leftMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            font: DS.font(15, Font.DemiBold)
            color: DS.textPrimary
        }
        T.AbstractButton {
            id: closeButton
            objectName: "settingsCloseButton"
            Accessible.name: text
            text: qsTr("Close")
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            height: 28
            leftPadding: 10
            rightPadding: 10
            implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
            background: ContinuousRect {
                radius: 6
                fillColor: Qt.rgba(DS.bg3.r, DS.bg3.g, DS.bg3.b, 0.01)
            }
            contentItem: Row {
                spacing: 6
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "xmark"
                    size: 11
                    weight: "semibold"
                    color: DS.textSecondary
                    width: 11
                    height: 11
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: closeButton.text
                    font: DS.font(12, Font.Medium)
                    color: DS.textSecondary
                }
            }
            onClicked: root.closeRequested()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: DS.white06
        }
    }

    // Sidebar.
    Item {
        id: sidebar
        objectName: "settingsSidebar"
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        width: 180

        Column {
            x: 8
            y: 14
            width: parent.width - 16
            spacing: 1

            Repeater {
                model: panel.tabs
                delegate: T.AbstractButton {
                    id: tabRow
                    required property var modelData
                    readonly property bool selected: modelData.tab === root.selection
                    objectName: "settingsTab:" + modelData.tab
                    text: modelData.label
                    Accessible.name: text
                    checkable: false
                    checked: selected
                    width: parent.width
                    height: 30
                    hoverEnabled: true
                    leftInset: 6
                    rightInset: 6
                    leftPadding: 16
                    rightPadding: 16
                    background: ContinuousRect {
                        objectName: "tabFill"
                        radius: 7
                        fillColor: panel.rowFill(tabRow.modelData.tab, root.selection, panel.hoveredTab)
                        Behavior on fillColor { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
                    }
                    contentItem: Row {
                        spacing: 10
                        Item {
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            DSSymbol {
                                anchors.centerIn: parent
                                name: tabRow.modelData.symbol
                                size: 12
                                width: 12
                                height: 12
                                color: tabRow.selected ? DS.accent : DS.textTertiary
                            }
                        }
                        Text {
                            objectName: "tabLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: tabRow.text
                            font: DS.font(12.5, Font.Medium)
                            color: tabRow.selected ? DS.textPrimary : DS.textSecondary
                        }
                    }
                    onHoveredChanged: hovered ? panel.pointerEntered(modelData.tab) : panel.pointerLeft(modelData.tab)
                    onClicked: root.selectionEdited(modelData.tab)
                }
            }
        }
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: DS.white06
        }
    }

    // The selected tab's page, built afresh whenever the tab changes; empty without a model.
    Loader {
        id: page
        objectName: "settingsPage"
        anchors.top: titleBar.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: panel.viewModel !== null
        sourceComponent: {
            switch (root.selection) {
            case 1: return storagePage
            case 2: return accountPage
            case 3: return creditsPage
            default: return generalPage
            }
        }
    }

    Component {
        id: generalPage
        GeneralSettingsTab {
            preferences: panel.viewModel
            hooks: root.hooks
        }
    }
    Component {
        id: storagePage
        Item {
            Loader {
                objectName: "storagePage"
                anchors.fill: parent
                source: panel.storageTabSource
                onLoaded: if (item.hasOwnProperty("services") && root.services !== undefined) item.services = root.services
            }
            ShellPlaceholder {
                anchors.fill: parent
                visible: panel.storageTabSource.toString() === ""
                pageName: panel.tabLabel(1)
            }
        }
    }
    Component {
        id: accountPage
        Loader {
            sourceComponent: root.accountServices ? accountView : accountPlaceholder
            Component {
                id: accountView
                AccountSettingsView { services: root.accountServices }
            }
            Component {
                id: accountPlaceholder
                ShellPlaceholder { pageName: panel.tabLabel(2) }
            }
        }
    }
    Component {
        id: creditsPage
        Loader {
            sourceComponent: root.accountServices ? creditsView : creditsPlaceholder
            Component {
                id: creditsView
                CreditsSettingsView { services: root.accountServices }
            }
            Component {
                id: creditsPlaceholder
                ShellPlaceholder { pageName: panel.tabLabel(3) }
            }
        }
    }
}
