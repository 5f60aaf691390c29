import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The settings panel's Account tab. It builds its own model over the container's services, so
// it starts from the initial state each time the tab is built, and loads the devices when it
// comes on screen. Layout and bindings only: the rules live in AccountSettingsModel.
Rectangle {
    id: view
    property AccountTabServices services
    readonly property AccountSettingsModel model: accountModel

    color: DS.bg0

    AccountSettingsModel {
        id: accountModel
        objectName: "accountModel"
        services: view.services
    }
    Component.onCompleted: accountModel.appeared()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 32; y: 24
            width: Math.min(720, scroller.width - 64)
            spacing: 18

            // --- Signed out --------------------------------------------------------------
            Item {
                objectName: "signedOutCard"
                visible: !accountModel.signedIn
                width: parent.width
                height: signedOut.implicitHeight + 96
                Column {
                    id: signedOut
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 48
                    width: parent.width - 48
                    spacing: 16
                    KelvaraMark { size: 56; width: 56; height: 56; anchors.horizontalCenter: parent.horizontalCenter }
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: qsTr("You’re signed out")
                            font: DS.font(17, Font.Bold)
                            color: DS.textPrimary
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: qsTr("Sign in to manage your credits and devices. New accounts start with %L1 free credits.").arg(20)
                            font: DS.font(12.5)
                            color: DS.textTertiary
                        }
                    }
                    AccentCTAButton {
                        objectName: "signInButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("Sign in")
                        font: DS.font(13, Font.DemiBold)
                        horizontalPadding: 28
                        implicitHeight: 36
                        onClicked: accountModel.requestSignIn()
                    }
                }
            }

            // --- Signed in: header -------------------------------------------------------
            Item {
                objectName: "accountHeader"
                visible: accountModel.signedIn
                width: parent.width
                height: 36
                Text {
                    objectName: "accountTitle"
                    anchors.left: parent.left
                    anchors.right: signOutButton.left
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: accountModel.accountTitle
                    font: DS.font(15, Font.DemiBold)
                    color: DS.textPrimary
                    elide: Text.ElideMiddle
                }
                SecondaryButton {
                    id: signOutButton
                    objectName: "signOutButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Sign out")
                    font: DS.font(12, Font.Medium)
                    horizontalPadding: 14
                    implicitHeight: 28
                    onClicked: accountModel.signOutLocally()
                }
            }

            // --- Signed in: devices ------------------------------------------------------
            Column {
                visible: accountModel.signedIn
                width: parent.width
                spacing: 8

                Item {
                    width: parent.width
                    height: devicesLabel.implicitHeight
                    CapsSectionLabel { id: devicesLabel; text: qsTr("Devices").toUpperCase() }
                    Text {
                        objectName: "devicesCount"
                        anchors.right: parent.right
                        anchors.baseline: devicesLabel.baseline
                        text: accountModel.devicesCountText
                        font: DS.monoFont(10.5)
                        color: DS.textTertiary
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("Sign in on any computer you use; up to %L1 computers can be active at once.").arg(3)
                    font: DS.font(11.5)
                    color: DS.textTertiary
                    lineHeight: 1.15
                }

                // The device area: exactly one of its four faces.
                ElevatedCard {
                    objectName: "devicesLoadingCard"
                    visible: accountModel.deviceArea === "loading"
                    width: parent.width
                    radius: 14
                    contentItem: Row {
                        padding: 16
                        spacing: 8
                        AccountSpinner { anchors.verticalCenter: parent.verticalCenter }
                        Text { text: qsTr("Loading devices…"); font: DS.font(12); color: DS.textTertiary }
                    }
                }
                ElevatedCard {
                    objectName: "devicesErrorCard"
                    visible: accountModel.deviceArea === "error"
                    width: parent.width
                    radius: 14
                    contentItem: Item {
                        implicitHeight: devicesError.implicitHeight + 32
                        AccountErrorLine {
                            id: devicesError
                            x: 16; y: 16
                            width: parent.width - 32
                            message: accountModel.devicesError
                        }
                    }
                }
                ElevatedCard {
                    objectName: "devicesList"
                    visible: accountModel.deviceArea === "list"
                    width: parent.width
                    radius: 14
                    contentItem: Column {
                        Repeater {
                            model: accountModel.deviceRows
                            delegate: Item {
                                id: deviceRow
                                required property var modelData
                                required property int index
                                objectName: "deviceRow" + index
                                width: parent ? parent.width : 0
                                height: 48
                                Rectangle {
                                    visible: deviceRow.index > 0
                                    width: parent.width; height: 1
                                    color: DS.white06
                                }
                                AccountGlyph {
                                    id: computerGlyph
                                    name: "desktopcomputer"
                                    color: DS.textTertiary
                                    x: 12
                                    width: 16; height: 13
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Column {
                                    anchors.left: computerGlyph.right
                                    anchors.leftMargin: 12
                                    anchors.right: trailing.left
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 1
                                    Text {
                                        objectName: "deviceName"
                                        width: parent.width
                                        text: deviceRow.modelData.name
                                        font: DS.font(12.5, Font.Medium)
                                        color: DS.textPrimary
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        objectName: "deviceLastActive"
                                        text: deviceRow.modelData.lastActive
                                        font: DS.font(11)
                                        color: DS.textTertiary
                                    }
                                }
                                Item {
                                    id: trailing
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: deviceRow.modelData.isCurrent ? badge.width : remove.implicitWidth
                                    height: 24
                                    ContinuousRect {
                                        id: badge
                                        objectName: "currentBadge"
                                        visible: deviceRow.modelData.isCurrent
                                        anchors.verticalCenter: parent.verticalCenter
                                        capsule: true
                                        width: badgeText.implicitWidth + 14
                                        height: 17
                                        fillColor: DS.accentSoft
                                        borderColor: DS.accentBorder
                                        borderWidth: 1
                                        Text {
                                            id: badgeText
                                            anchors.centerIn: parent
                                            text: qsTr("Current")
                                            font: DS.font(9, Font.DemiBold)
                                            color: DS.accent
                                        }
                                    }
                                    DeviceRemoveButton {
                                        id: remove
                                        objectName: "removeButton"
                                        visible: !deviceRow.modelData.isCurrent
                                        anchors.verticalCenter: parent.verticalCenter
                                        isRemoving: deviceRow.modelData.removing
                                        onClicked: accountModel.beginRemoveDevice(deviceRow.modelData.deviceId)
                                    }
                                }
                            }
                        }
                    }
                }
                ElevatedCard {
                    objectName: "devicesEmptyCard"
                    visible: accountModel.deviceArea === "empty"
                    width: parent.width
                    radius: 14
                    contentItem: Text {
                        padding: 16
                        text: qsTr("No devices found.")
                        font: DS.font(12)
                        color: DS.textTertiary
                    }
                }

                AccountPlainButton {
                    id: signOutAll
                    objectName: "signOutAllButton"
                    text: qsTr("Sign out of all devices")
                    enabled: !accountModel.signingOutAll
                    topPadding: 4
                    contentItem: Row {
                        spacing: 6
                        AccountGlyph {
                            visible: !accountModel.signingOutAll
                            name: "rectangle.portrait.and.arrow.right"
                            color: DS.textSecondary
                            width: 11; height: 11
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        AccountSpinner { visible: accountModel.signingOutAll; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: signOutAll.text
                            font: DS.font(12, Font.Medium)
                            color: DS.textSecondary
                        }
                    }
                    background: Item {}
                    onClicked: accountModel.beginSignOutAll()
                }
            }

            // --- Signed in: danger zone --------------------------------------------------
            Column {
                objectName: "dangerZone"
                visible: accountModel.signedIn
                width: parent.width
                spacing: 12
                topPadding: 20
                Rectangle { width: parent.width; height: 1; color: DS.white06 }
                AccountPlainButton {
                    id: dangerToggle
                    objectName: "dangerToggle"
                    text: qsTr("Danger zone")
                    Accessible.description: accountModel.dangerExpanded ? qsTr("Expanded") : qsTr("Collapsed")
                    width: parent.width
                    contentItem: Row {
                        spacing: 6
                        AccountGlyph {
                            name: accountModel.dangerExpanded ? "chevron.down" : "chevron.right"
                            bold: true
                            color: DS.textTertiary
                            width: 10; height: 10
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text { text: dangerToggle.text; font: DS.font(12, Font.Medium); color: DS.textTertiary }
                    }
                    background: Item {}
                    onClicked: accountModel.toggleDangerZone()
                }
                Item {
                    objectName: "dangerContent"
                    visible: accountModel.dangerExpanded
                    width: parent.width
                    height: dangerText.implicitHeight
                    opacity: visible ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: DS.pressDuration; easing: DS.pressEasing } }
                    Column {
                        id: dangerText
                        anchors.left: parent.left
                        anchors.right: deleteOpen.left
                        anchors.rightMargin: 16
                        spacing: 3
                        Text { text: qsTr("Delete account"); font: DS.font(12.5, Font.Medium); color: DS.danger }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: qsTr("Deleting your account permanently removes it and any credits left on it. This can’t be undone.")
                            font: DS.font(11)
                            color: DS.textTertiary
                        }
                    }
                    AccountPlainButton {
                        id: deleteOpen
                        objectName: "deleteOpenButton"
                        text: qsTr("Delete…")
                        anchors.right: parent.right
                        anchors.top: parent.top
                        contentItem: Text { text: deleteOpen.text; font: DS.font(12, Font.DemiBold); color: DS.danger }
                        background: Item {}
                        onClicked: accountModel.openDeleteSheet()
                    }
                }
            }

            AccountErrorLine {
                objectName: "actionError"
                visible: accountModel.signedIn && accountModel.actionError.length > 0
                width: parent.width
                message: accountModel.actionError
            }
        }
    }

    // The confirmation sheet, over the whole tab.
    Rectangle {
        objectName: "deleteSheetBackdrop"
        anchors.fill: parent
        visible: accountModel.showDeleteSheet
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea { anchors.fill: parent }  // the tab behind takes no clicks meanwhile
        DeleteAccountConfirmSheet {
            objectName: "deleteSheet"
            anchors.centerIn: parent
            height: implicitHeight
            model: accountModel
        }
    }
}
