import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// "Recent activity": a header that toggles the section (with the seven-day summary), then one
// of the sign-in text, the error card, the loading card, the list by day or "No credit
// activity yet.". The model decides which.
Column {
    id: section
    required property CreditsSettingsModel model

    AccountPlainButton {
        id: activityHeader
        objectName: "activityHeader"
        text: qsTr("Recent activity")
        Accessible.description: section.model.activitySummary
        width: section.width
        bottomPadding: 8
        contentItem: Row {
            spacing: 8
            AccountGlyph {
                name: section.model.activityExpanded ? "chevron.down" : "chevron.right"
                bold: true; color: DS.textTertiary
                width: 10; height: 10
                anchors.verticalCenter: parent.verticalCenter
            }
            Text { text: activityHeader.text; font: DS.font(13, Font.Medium); color: DS.textPrimary }
            Text {
                objectName: "activitySummary"
                visible: text.length > 0
                text: section.model.activitySummary
                font: DS.font(11); color: DS.textTertiary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        background: Item {}
        onClicked: section.model.toggleActivity()
    }

    Item {
        objectName: "activityContent"
        visible: section.model.activityExpanded
        width: section.width
        height: visible ? content.implicitHeight : 0

        Column {
            id: content
            width: parent.width

            ElevatedCard {
                objectName: "activityMessage"
                visible: ["signedOut", "empty"].indexOf(section.model.activityArea) >= 0
                width: parent.width
                radius: 14
                contentItem: Text {
                    padding: 16
                    text: section.model.activityArea === "signedOut" ? qsTr("Sign in to view your credit activity.")
                                                                     : qsTr("No credit activity yet.")
                    font: DS.font(12); color: DS.textTertiary
                }
            }
            ElevatedCard {
                objectName: "activityError"
                visible: section.model.activityArea === "error"
                width: parent.width
                radius: 14
                contentItem: Item {
                    implicitHeight: errorLine.implicitHeight + 32
                    AccountErrorLine { id: errorLine; x: 16; y: 16; width: parent.width - 32; message: section.model.activityError }
                }
            }
            ElevatedCard {
                objectName: "activityLoading"
                visible: section.model.activityArea === "loading"
                width: parent.width
                radius: 14
                contentItem: Row {
                    padding: 16
                    spacing: 8
                    AccountSpinner { anchors.verticalCenter: parent.verticalCenter }
                    Text { text: qsTr("Loading…"); font: DS.font(12); color: DS.textTertiary }
                }
            }
            ElevatedCard {
                objectName: "activityList"
                visible: section.model.activityArea === "list"
                width: parent.width
                radius: 14
                contentItem: Column {
                    Repeater {
                        model: section.model.dayGroups
                        delegate: Column {
                            id: group
                            required property var modelData
                            required property int index
                            objectName: "dayGroup" + index
                            width: parent ? parent.width : 0
                            Rectangle { visible: group.index > 0; width: parent.width; height: 1; color: DS.white06 }
                            Text {
                                objectName: "dayHeading"
                                leftPadding: 12
                                topPadding: group.index === 0 ? 10 : 12
                                bottomPadding: 4
                                text: group.modelData.heading
                                font: DS.font(10.5, Font.DemiBold); color: DS.textTertiary
                            }
                            Repeater {
                                model: group.modelData.rows
                                delegate: Item {
                                    id: activityRow
                                    required property var modelData
                                    required property int index
                                    objectName: "activityRow"
                                    width: group.width
                                    height: 34
                                    Rectangle { visible: activityRow.index > 0; x: 12; width: parent.width - 24; height: 1; color: DS.white06 }
                                    Text {
                                        x: 12; width: 64
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: activityRow.modelData.time
                                        font: DS.monoFont(11); color: DS.textTertiary
                                    }
                                    Text {
                                        x: 12 + 64 + 12
                                        width: parent.width - x - amount.width - 24
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: activityRow.modelData.label
                                        font: DS.font(12); color: DS.textSecondary
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        id: amount
                                        objectName: "activityAmount"
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: activityRow.modelData.amount
                                        font: DS.monoFont(12, Font.DemiBold)
                                        color: activityRow.modelData.positive ? DS.success : DS.textSecondary
                                    }
                                }
                            }
                        }
                    }
                }
            }
            AccountPlainButton {
                id: showMore
                objectName: "showMoreButton"
                text: section.model.showMoreText
                visible: section.model.activityArea === "list" && section.model.showMoreVisible
                topPadding: 8
                contentItem: Text { text: showMore.text; font: DS.font(11.5, Font.Medium); color: DS.accent }
                background: Item {}
                onClicked: section.model.toggleShowAll()
            }
        }
    }
}
