import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The settings panel's Credits tab: balance with Refresh, how credits work, the three packs and
// the recent activity. It builds its own model over the container's services and, on coming on
// screen, loads the prices and then the activity. Layout and bindings only.
Rectangle {
    id: view
    property AccountTabServices services
    readonly property CreditsSettingsModel model: creditsModel

    color: DS.bg0

    CreditsSettingsModel {
        id: creditsModel
        objectName: "creditsModel"
        services: view.services
    }
    Component.onCompleted: creditsModel.appeared()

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

            // --- Balance -----------------------------------------------------------------
            Item {
                objectName: "balanceCard"
                width: parent.width
                height: 32 + 36 + 4
                readonly property bool zero: creditsModel.balanceIsZero
                ElevatedCard {
                    anchors.fill: parent
                    visible: !parent.zero
                    radius: 14
                    shadow: DS.shadowMedium
                }
                ContinuousRect {
                    objectName: "zeroBalanceSurface"
                    anchors.fill: parent
                    visible: parent.zero
                    radius: 14
                    fillColor: DS.warningSoft
                    borderColor: Qt.rgba(DS.warning.r, DS.warning.g, DS.warning.b, 0.28)
                    borderWidth: 1
                }
                ContinuousRect {
                    id: tile
                    objectName: "balanceTile"
                    x: 18
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32; height: 32
                    radius: 9
                    fillColor: parent.zero ? DS.warningSoft : DS.accentSoft
                    borderColor: parent.zero ? Qt.rgba(DS.warning.r, DS.warning.g, DS.warning.b, 0.3) : DS.accentBorder
                    borderWidth: 1
                    AccountGlyph {
                        anchors.centerIn: parent
                        width: 14; height: 14
                        name: "cloud"
                        color: tile.parent.zero ? DS.warning : DS.accent
                    }
                }
                Column {
                    anchors.left: tile.right
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "balanceText"
                        text: creditsModel.balance
                        font: DS.monoFont(30, Font.Bold)
                        color: parent.parent.zero ? DS.warning : DS.textPrimary
                    }
                    Text { text: qsTr("credits left"); font: DS.font(11.5); color: DS.textTertiary }
                }
                T.Button {
                    id: refresh
                    objectName: "refreshButton"
                    Accessible.name: text
                    text: qsTr("Refresh")
                    Accessible.description: qsTr("Pull the latest balance after a purchase")
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: !creditsModel.refreshing && creditsModel.signedIn
                    implicitHeight: 28
                    implicitWidth: refreshRow.implicitWidth + 24
                    hoverEnabled: true
                    T.ToolTip.visible: hovered
                    T.ToolTip.text: qsTr("Pull the latest balance after a purchase")
                    opacity: enabled ? 1 : 0.5
                    contentItem: Item {
                        Row {
                            id: refreshRow
                            anchors.centerIn: parent
                            spacing: 5
                            AccountSpinner { visible: creditsModel.refreshing; anchors.verticalCenter: parent.verticalCenter }
                            AccountGlyph {
                                visible: !creditsModel.refreshing
                                name: "arrow.clockwise"; color: DS.textSecondary
                                width: 11; height: 11
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text { text: refresh.text; font: DS.font(12, Font.Medium); color: DS.textSecondary }
                        }
                    }
                    background: ContinuousRect { radius: 7; fillColor: "transparent"; borderColor: DS.white10; borderWidth: 1 }
                    onClicked: creditsModel.refreshBalance()
                }
            }
            AccountErrorLine {
                objectName: "refreshError"
                visible: creditsModel.refreshError.length > 0
                width: parent.width
                message: creditsModel.refreshError
            }

            // --- How credits work -------------------------------------------------------
            Column {
                width: parent.width
                spacing: 8
                CapsSectionLabel { text: qsTr("How credits work").toUpperCase() }
                ElevatedCard {
                    width: parent.width
                    radius: 12
                    contentItem: Column {
                        padding: 14
                        spacing: 10
                        Text {
                            width: column.width - 28
                            wrapMode: Text.Wrap
                            text: qsTr("1 credit covers 20 minutes of video. Each analysis is charged once, based on the video’s length.")
                            font: DS.font(11.5); color: DS.textSecondary
                        }
                        Row {
                            spacing: 8
                            Repeater {
                                model: creditsModel.examples
                                delegate: ContinuousRect {
                                    required property var modelData
                                    objectName: "exampleChip"
                                    capsule: true
                                    height: 30
                                    width: chip.implicitWidth + 20
                                    fillColor: Qt.rgba(1, 1, 1, 0.03)
                                    borderColor: DS.white06
                                    borderWidth: 1
                                    Row {
                                        id: chip
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Text { text: modelData.label; font: DS.font(11); color: DS.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                                        AccountGlyph { name: "arrow.right"; bold: true; color: DS.textTertiary; width: 8; height: 8; anchors.verticalCenter: parent.verticalCenter }
                                        Text {
                                            objectName: "exampleCredits"
                                            text: modelData.credits
                                            font: DS.monoFont(13, Font.Bold); color: DS.accent
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            width: column.width - 28
                            wrapMode: Text.Wrap
                            text: qsTr("Rounded to the nearest credit · the exact cost is shown before each analysis · no hidden fees.")
                            font: DS.font(10.5); color: DS.textTertiary
                        }
                    }
                }
            }

            // --- Packs --------------------------------------------------------------------
            Column {
                width: parent.width
                spacing: 8
                CapsSectionLabel { text: qsTr("Buy credits").toUpperCase() }
                // Every card as tall as the tallest, its Buy button on the card's bottom edge, so
                // the buttons line up whatever each card shows above them.
                Row {
                    id: packs
                    width: parent.width
                    spacing: 10
                    readonly property real cardHeight: {
                        let tallest = 0
                        for (let i = 0; i < packRepeater.count; ++i) {
                            const card = packRepeater.itemAt(i)
                            if (card) tallest = Math.max(tallest, card.naturalHeight)
                        }
                        return tallest
                    }
                    Repeater {
                        id: packRepeater
                        model: creditsModel.tiers
                        delegate: Item {
                            id: pack
                            required property var modelData
                            required property int index
                            readonly property real naturalHeight: packColumn.implicitHeight + 4 + buy.height + 24
                            objectName: "pack" + index
                            width: (packs.width - 20) / 3
                            height: Math.max(naturalHeight, packs.cardHeight)
                            ElevatedCard { anchors.fill: parent; radius: 10 }
                            ContinuousRect {
                                anchors.fill: parent
                                radius: 10
                                fillColor: pack.modelData.featured ? DS.accentSoft : "transparent"
                                borderColor: pack.modelData.featured ? DS.accentBorder : "transparent"
                                borderWidth: 1
                            }
                            Column {
                                id: packColumn
                                x: 12; y: 12
                                width: parent.width - 24
                                spacing: 6
                                Item {
                                    width: parent.width
                                    height: packCredits.implicitHeight
                                    Row {
                                        spacing: 4
                                        Text { id: packCredits; text: pack.modelData.id; font: DS.monoFont(18, Font.Bold); color: DS.textPrimary }
                                        Text { text: qsTr("credits"); font: DS.font(10.5); color: DS.textTertiary; anchors.baseline: packCredits.baseline }
                                    }
                                    ContinuousRect {
                                        objectName: "bestValueBadge"
                                        visible: pack.modelData.featured
                                        anchors.right: parent.right
                                        capsule: true
                                        height: 16
                                        width: bestValue.implicitWidth + 12
                                        fillColor: DS.accentSoft; borderColor: DS.accentBorder; borderWidth: 1
                                        Text { id: bestValue; anchors.centerIn: parent; text: qsTr("Best value"); font: DS.font(9, Font.DemiBold); color: DS.accent }
                                    }
                                }
                                Text { text: pack.modelData.subtitle; font: DS.font(10.5); color: DS.textTertiary }
                                Text { objectName: "packPrice"; text: pack.modelData.price; font: DS.monoFont(14, Font.DemiBold); color: DS.textPrimary }
                                Row {
                                    visible: pack.modelData.perCredit.length > 0
                                    spacing: 6
                                    Text {
                                        objectName: "packPerCredit"
                                        text: pack.modelData.perCredit
                                        font: DS.monoFont(11); color: DS.textTertiary
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: 9
                                        width: Math.min(implicitWidth, packColumn.width - (savings.visible ? savings.width + 6 : 0))
                                        elide: Text.ElideRight
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    ContinuousRect {
                                        id: savings
                                        objectName: "savingsBadge"
                                        visible: pack.modelData.savings.length > 0
                                        capsule: true
                                        height: 15
                                        width: savingsText.implicitWidth + 10
                                        fillColor: DS.successSoft
                                        anchors.verticalCenter: parent.verticalCenter
                                        Text { id: savingsText; anchors.centerIn: parent; text: pack.modelData.savings; font: DS.font(9.5, Font.DemiBold); color: DS.success }
                                    }
                                }
                            }
                            T.Button {
                                id: buy
                                objectName: "buyButton"
                                text: qsTr("Buy")
                                Accessible.name: qsTr("Buy %L1 credits").arg(pack.modelData.id)
                                x: 12
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 12
                                width: parent.width - 24
                                implicitHeight: 28
                                enabled: !pack.modelData.purchasing && creditsModel.signedIn
                                opacity: enabled ? 1 : 0.5
                                contentItem: Item {
                                    Row {
                                        anchors.centerIn: parent
                                        spacing: 5
                                        AccountSpinner {
                                            visible: pack.modelData.purchasing
                                            color: pack.modelData.featured ? DS.onAccent : DS.textPrimary
                                            anchors.verticalCenter: parent.verticalCenter
                                        }
                                        Text {
                                            text: buy.text
                                            font: DS.font(12, Font.DemiBold)
                                            color: pack.modelData.featured ? DS.onAccent : DS.textPrimary
                                        }
                                    }
                                }
                                background: ContinuousRect {
                                    radius: 6
                                    fillColor: pack.modelData.featured ? DS.accent : Qt.rgba(1, 1, 1, 0.04)
                                    borderColor: pack.modelData.featured ? "transparent" : DS.white10
                                    borderWidth: 1
                                }
                                onClicked: creditsModel.startCheckout(pack.modelData.product)
                            }
                        }
                    }
                }
                Text {
                    text: qsTr("Credits never expire · opens checkout in your browser.")
                    font: DS.font(11); color: DS.textTertiary
                }
                AccountErrorLine {
                    objectName: "priceError"
                    visible: creditsModel.priceError.length > 0
                    width: parent.width
                    message: creditsModel.priceError
                }
                AccountErrorLine {
                    objectName: "purchaseError"
                    visible: creditsModel.purchaseError.length > 0
                    width: parent.width
                    message: creditsModel.purchaseError
                }
            }

            CreditActivitySection {
                width: parent.width
                model: creditsModel
            }
        }
    }
}
