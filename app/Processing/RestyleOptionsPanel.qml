import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as C
import Kelvara.DesignSystem
import Kelvara.Processing

// The restyle page: new caption and tagline looks for every clip of an analysed video, filled
// once from its current look (RestyleController). Re-render hands the options to the router;
// Cancel goes back. Inputs as the router gives them.
Rectangle {
    id: root
    objectName: "restyleOptionsPanel"

    property var video
    property string blockedBy: ""
    property var cancelCallback: null
    property var restyleCallback: null
    /// The video's metadata card, given by the window (the library module draws it); it gets
    /// `video`. None: no card.
    property Component metadataCard: null

    readonly property alias controller: restyle

    color: DS.bg1

    RestyleController {
        id: restyle
        objectName: "restyleController"
        video: root.video
        blockedBy: root.blockedBy
    }
    Component.onCompleted: restyle.appear()

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar { policy: C.ScrollBar.AlwaysOn }

        ColumnLayout {
            id: column
            x: (flick.width - width) / 2
            y: 32
            width: Math.min(980, flick.width - 80)
            spacing: 24

            Column {
                Layout.fillWidth: true
                spacing: 6
                DSEyebrow {
                    objectName: "restyleBadge"
                    text: qsTr("RESTYLE · RENDER ONLY")
                    icon: "paintbrush"
                    pill: true
                    color: DS.accent
                }
                Text {
                    text: qsTr("Restyle clips")
                    font: DS.font(28, Font.Bold, -0.56)
                    color: DS.textPrimary
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("Re-render every clip with a new caption & tagline style, using the original AI cut. Per-clip trims and tagline tweaks are reset. Fast: no re-analysis.")
                    font: DS.font(13)
                    color: DS.textTertiary
                }
            }

            Loader {
                objectName: "restyleMetadataCard"
                Layout.fillWidth: true
                active: root.metadataCard !== null
                sourceComponent: root.metadataCard
                onLoaded: item.video = Qt.binding(() => root.video)
            }

            // Made once the options hold the project's look, so the switches open in place
            // instead of sliding from the defaults.
            Loader {
                objectName: "styleOptionsLoader"
                Layout.fillWidth: true
                active: restyle.prefilled
                sourceComponent: Component {
                    ElevatedCard {
                        objectName: "styleOptionsCard"
                        radius: 14
                        shadow: ({ color: Qt.rgba(0, 0, 0, 0.35), radius: 10, x: 0, y: 4 })
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 14
                        bottomPadding: 14
                        contentItem: Column {
                            spacing: 12
                            Text {
                                text: qsTr("Style options").toUpperCase()
                                font: DS.font(11, Font.DemiBold, 0.66)
                                color: DS.accent
                            }
                            RowLayout {
                                width: parent.width
                                spacing: 16
                                Column {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 4
                                    Text {
                                        text: qsTr("Caption & tagline style").toUpperCase()
                                        font: DS.font(10.5, Font.DemiBold, 0.63)
                                        color: DS.textTertiary
                                    }
                                    CaptionStylePicker {
                                        objectName: "captionStylePicker"
                                        width: parent.width
                                        selection: restyle.captionStyle
                                        onPicked: raw => restyle.captionStyle = raw
                                    }
                                    SizeRow {
                                        objectName: "captionSize"
                                        width: parent.width
                                        value: restyle.captionFontScale
                                        valueText: restyle.captionScaleText
                                        onEdited: value => restyle.captionFontScale = value
                                    }
                                }
                                Column {
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    Layout.alignment: Qt.AlignTop
                                    spacing: 12
                                    Column {
                                        width: parent.width
                                        spacing: 6
                                        Row {
                                            spacing: 8
                                            DSToggle {
                                                objectName: "hookToggle"
                                                text: qsTr("Hook teaser")
                                                isOn: restyle.hookEnabled
                                                onEdited: value => restyle.hookEnabled = value
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: qsTr("Hook teaser")
                                                font: DS.font(12.5, Font.DemiBold)
                                                color: DS.textPrimary
                                            }
                                        }
                                        Text {
                                            width: parent.width
                                            wrapMode: Text.Wrap
                                            lineHeightMode: Text.FixedHeight
                                            lineHeight: font.pixelSize + 6
                                            text: qsTr("Prepends a teaser — real footage plays first, then the full clip. You can still toggle it per-clip later in Candidates.")
                                            font: DS.font(11)
                                            color: DS.textTertiary
                                        }
                                    }
                                    Column {
                                        width: parent.width
                                        spacing: 6
                                        Row {
                                            spacing: 8
                                            DSToggle {
                                                objectName: "taglineToggle"
                                                text: qsTr("Tagline card")
                                                isOn: restyle.taglineCardEnabled
                                                onEdited: value => restyle.taglineCardEnabled = value
                                            }
                                            Text {
                                                anchors.verticalCenter: parent.verticalCenter
                                                text: qsTr("Tagline card")
                                                font: DS.font(12.5, Font.DemiBold)
                                                color: DS.textPrimary
                                            }
                                        }
                                        Text {
                                            width: parent.width
                                            wrapMode: Text.Wrap
                                            lineHeightMode: Text.FixedHeight
                                            lineHeight: font.pixelSize + 6
                                            text: qsTr("Overlays the AI tagline card on the clip. You can still pick a style or toggle it per-clip later in Candidates.")
                                            font: DS.font(11)
                                            color: DS.textTertiary
                                        }
                                        PickerMenu {
                                            objectName: "taglineStylePicker"
                                            visible: restyle.taglineCardEnabled
                                            width: parent.width
                                            itemPrefix: "taglineStyle:"
                                            items: restyle.taglineCardStyles
                                            current: restyle.taglineCardStyle
                                            currentName: restyle.taglineCardStyleName
                                            onPicked: raw => restyle.taglineCardStyle = raw
                                        }
                                        SizeRow {
                                            objectName: "taglineSize"
                                            visible: restyle.taglineCardEnabled
                                            width: parent.width
                                            value: restyle.taglineFontScale
                                            valueText: restyle.taglineScaleText
                                            onEdited: value => restyle.taglineFontScale = value
                                        }
                                    }
                                }
                            }
                        }
                    }

                }
            }

            // Another video's analysis holds the renderer.
            ContinuousRect {
                objectName: "busyNotice"
                visible: root.blockedBy !== ""
                Layout.fillWidth: true
                implicitHeight: busyRow.implicitHeight + 20
                radius: 14
                fillColor: DS.warningSoft
                borderColor: Qt.rgba(DS.warning.r, DS.warning.g, DS.warning.b, 0.28)
                borderWidth: 1
                Row {
                    id: busyRow
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "hourglass"
                        size: 11
                        width: 11
                        height: 11
                        weight: "semibold"
                        color: DS.warning
                    }
                    Text {
                        objectName: "busyNoticeText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 19
                        wrapMode: Text.Wrap
                        text: qsTr("Analyzing “%1” — wait for it to finish before starting a new analysis.").arg(root.blockedBy)
                        font: DS.font(12)
                        color: DS.textSecondary
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Item { Layout.fillWidth: true }
                SecondaryButton {
                    objectName: "restyleCancelButton"
                    text: qsTr("Cancel")
                    implicitHeight: 38
                    horizontalPadding: 16
                    verticalPadding: 0
                    font: DS.font(13, Font.Medium)
                    onClicked: if (root.cancelCallback) root.cancelCallback()
                }
                // The help shows on the pointer even while the button is disabled.
                Item {
                    implicitWidth: reRender.implicitWidth
                    implicitHeight: reRender.implicitHeight
                    HoverHandler { id: reRenderHover }
                    C.ToolTip.visible: reRenderHover.hovered && restyle.reRenderHelp !== ""
                    C.ToolTip.delay: 600
                    C.ToolTip.text: restyle.reRenderHelp
                    AccentCTAButton {
                        id: reRender
                        objectName: "reRenderButton"
                        text: qsTr("Re-render")
                        enabled: restyle.reRenderEnabled
                        opacity: enabled ? 1.0 : 0.5
                        implicitHeight: 38
                        horizontalPadding: 20
                        verticalPadding: 0
                        contentItem: Row {
                            spacing: 6
                            DSSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "paintbrush"
                                size: 13
                                width: 13
                                height: 13
                                weight: "semibold"
                                color: DS.onAccent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Re-render")
                                font: DS.font(13, Font.DemiBold)
                                color: DS.onAccent
                            }
                        }
                        onClicked: if (root.restyleCallback) root.restyleCallback(restyle.restyleOptions())
                    }
                }
            }
        }
    }
}
