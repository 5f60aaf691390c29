import QtQuick
import QtQml.Models
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The General tab: the default project folder, open at login and the batch notification
// (group "Workspace"); the interface language with its relaunch offer, and the update check
// (group "Application"). The folder and the notification switch change the panel's preferences
// model only; the rest acts at once (GeneralSettingsModel).
Rectangle {
    id: root
    objectName: "generalSettingsTab"

    property SettingsViewModel preferences: null
    property SettingsHooks hooks: null
    readonly property alias model: general

    color: DS.bg0

    GeneralSettingsModel {
        id: general
        preferences: root.preferences
        hooks: root.hooks
    }

    // The switch follows the entry's files: read them again whenever the tab comes back.
    onVisibleChanged: if (visible) general.refreshLoginItem()

    C.ScrollView {
        id: scroller
        objectName: "generalScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        C.ScrollBar.vertical.policy: C.ScrollBar.AsNeeded

        Column {
            id: column
            x: 32
            y: 24
            width: Math.min(720, scroller.availableWidth - 64)
            spacing: 18
            bottomPadding: 24

            SettingsGroup {
                width: parent.width
                label: qsTr("Workspace")

                SettingsRow {
                    objectName: "folderRow"
                    label: qsTr("Default project folder")
                    sub: qsTr("Where exported clips are saved.")
                    showDivider: true

                    Row {
                        spacing: 6
                        ContinuousRect {
                            objectName: "folderField"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 280
                            height: 30
                            radius: 6
                            fillColor: Qt.rgba(0, 0, 0, 0.25)
                            borderColor: DS.white10
                            borderWidth: 1
                            Text {
                                objectName: "folderText"
                                anchors.fill: parent
                                anchors.leftMargin: 10
                                anchors.rightMargin: 10
                                verticalAlignment: Text.AlignVCenter
                                text: general.folderText
                                font: DS.monoFont(12)
                                color: DS.textSecondary
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                            }
                        }
                        PlainButton {
                            objectName: "changeFolderButton"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Change")
                            height: 24
                            horizontalPadding: 10
                            onClicked: folderDialogLoader.active = true
                        }
                    }
                }
                SettingsRow {
                    objectName: "loginRow"
                    label: qsTr("Open at login")
                    showDivider: true

                    DSToggle {
                        objectName: "loginToggle"
                        text: qsTr("Open at login")
                        isOn: general.loginItemOn
                        onEdited: (on) => general.setLoginItem(on)
                    }
                }
                SettingsRow {
                    objectName: "batchRow"
                    label: qsTr("Notify when batch completes")
                    sub: qsTr("System notification + taskbar alert.")

                    DSToggle {
                        objectName: "batchToggle"
                        text: qsTr("Notify when batch completes")
                        isOn: root.preferences ? root.preferences.batchNotification : true
                        onEdited: (on) => { if (root.preferences) root.preferences.batchNotification = on }
                    }
                }
            }

            SettingsGroup {
                width: parent.width
                label: qsTr("Application")

                SettingsRow {
                    objectName: "languageRow"
                    label: qsTr("Language")
                    sub: qsTr("Restart to apply.")
                    showDivider: true

                    T.AbstractButton {
                        id: languageButton
                        objectName: "languagePicker"
                        Accessible.name: text
                        text: qsTr("Language")
                        Accessible.description: general.selectedLanguageName
                        height: 28
                        leftPadding: 10
                        rightPadding: 10
                        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                        background: ContinuousRect {
                            radius: 6
                            fillColor: "transparent"
                            borderColor: DS.white10
                            borderWidth: 1
                        }
                        contentItem: Row {
                            spacing: 6
                            Text {
                                objectName: "languageName"
                                anchors.verticalCenter: parent.verticalCenter
                                text: general.selectedLanguageName
                                font: DS.font(12, Font.Medium)
                                color: DS.textPrimary
                            }
                            DSSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.up.chevron.down"
                                size: 9
                                width: 9
                                height: 9
                                weight: "semibold"
                                color: DS.textTertiary
                            }
                        }
                        onClicked: languageMenu.open()

                        T.Menu {
                            id: languageMenu
                            objectName: "languageMenu"
                            y: languageButton.height + 4
                            topPadding: 4
                            bottomPadding: 4
                            implicitWidth: Math.max(170, contentWidth + leftPadding + rightPadding)
                            implicitHeight: contentHeight + topPadding + bottomPadding
                            contentItem: ListView {
                                implicitWidth: 170
                                implicitHeight: contentHeight
                                model: languageMenu.contentModel
                                interactive: false
                                clip: true
                                currentIndex: languageMenu.currentIndex
                            }
                            background: ContinuousRect {
                                implicitWidth: 170
                                radius: 8
                                fillColor: DS.bg3
                                borderColor: DS.white10
                                borderWidth: 1
                                shadowColor: Qt.rgba(0, 0, 0, 0.4)
                                shadowRadius: 16
                                shadowOffsetY: 6
                            }
                            Instantiator {
                                model: general.languages
                                delegate: T.MenuItem {
                                    id: languageItem
                                    required property var modelData
                                    objectName: "language:" + modelData.code
                                    text: modelData.name
                                    Accessible.name: text
                                    implicitHeight: 26
                                    implicitWidth: 170
                                    leftPadding: 26
                                    rightPadding: 14
                                    indicator: DSSymbol {
                                        x: 9
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: languageItem.modelData.code === general.selectedLanguage
                                        name: "checkmark"
                                        size: 10
                                        width: 10
                                        height: 10
                                        weight: "semibold"
                                        color: DS.textPrimary
                                    }
                                    contentItem: Text {
                                        text: languageItem.text
                                        font: DS.font(12.5)
                                        color: DS.textPrimary
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                    background: ContinuousRect {
                                        x: 4
                                        width: parent.width - 8
                                        radius: 5
                                        fillColor: languageItem.highlighted ? DS.accentSoft : "transparent"
                                    }
                                    onTriggered: general.selectLanguage(modelData.code)
                                }
                                onObjectAdded: (index, object) => languageMenu.insertItem(index, object)
                                onObjectRemoved: (index, object) => languageMenu.removeItem(object)
                            }
                        }
                    }
                }
                SettingsRow {
                    objectName: "updateRow"
                    label: qsTr("Check for updates")
                    sub: general.versionLine

                    PlainButton {
                        id: checkButton
                        objectName: "checkUpdatesButton"
                        text: qsTr("Check now")
                        height: 28
                        horizontalPadding: 12
                        enabled: general.canCheckForUpdates
                        hoverEnabled: true
                        onClicked: general.checkForUpdates()
                        C.ToolTip.visible: hovered
                        C.ToolTip.delay: 600
                        C.ToolTip.text: qsTr("Check for a newer version of Kelvara")
                    }
                }
            }
        }
    }

    // The folder chooser exists only while it is asked for; only an accepted choice counts.
    Loader {
        id: folderDialogLoader
        active: false
        sourceComponent: FolderChooser {
            onChosen: (folder) => general.chooseFolder(folder)
            onFinished: folderDialogLoader.active = false
        }
    }

    SettingsAlert {
        objectName: "relaunchPrompt"
        title: qsTr("Relaunch Kelvara?")
        message: qsTr("The language change takes effect after Kelvara restarts.")
        shown: general.showRelaunchPrompt
        acceptText: qsTr("Relaunch now")
        cancelText: qsTr("Later")
        onAccepted: general.relaunchNow()
        onCancelled: general.relaunchLater()
    }

    SettingsAlert {
        objectName: "relaunchFailed"
        title: qsTr("Couldn’t relaunch automatically")
        message: qsTr("Please quit and reopen Kelvara to apply the new language.")
        shown: general.showRelaunchFailed
        cancelText: qsTr("OK")
        onCancelled: general.dismissRelaunchFailure()
    }
}
