import QtQuick
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// One clip of the clip list, in the grid and in the list alike: its vertical still with the
// selection control, the meter, the time row and a play mark, then its tagline and at most one
// badge. A delegate of the view model's `displayed` list: every value below is a role, so the
// card redraws whenever the view model changes one. Clicking the still previews a rendered clip
// (opens the editor otherwise); clicking the text part always opens the editor.
Item {
    id: card

    required property string clipId
    required property int candidateIndex
    required property double startSeconds
    required property double endSeconds
    required property url thumbnailUrl
    required property int paletteSeed
    required property int paletteIndex
    required property string stage
    required property string framingIssue
    required property bool renderAvailable
    required property bool selected
    required property bool edited
    required property bool focused
    /// undefined for a clip without a score
    required property var qualityScore
    required property bool hasColdOpen
    required property double coldOpenSeconds
    required property string shownTagline
    required property int rankPosition
    required property int rankCount
    required property var defectTexts

    property QtObject viewModel: null

    readonly property bool hovering: cardHover.hovered
    readonly property bool bodyHovering: bodyArea.containsMouse
    readonly property bool reduceMotion: DS.reduceMotion
    readonly property string tier: CandidateCardFormat.tier(qualityScore)
    readonly property string badge: CandidateCardFormat.badge(stage, renderAvailable, framingIssue)
    readonly property bool selectionShown: CandidateCardFormat.selectionControlShown(
            hovering, selected, viewModel ? viewModel.selectedCount : 0)
    readonly property string meterSummary: CandidateCardFormat.meterSummary(qualityScore, rankPosition, rankCount,
                                                                           defectTexts || [])
    readonly property real stillHeight: CandidateGridLayout.stillHeight(width)

    objectName: "candidateCard:" + clipId
    implicitWidth: 260
    implicitHeight: stillHeight + body.height

    function openEditor() { if (viewModel) viewModel.openEditor(clipId) }
    function openStill() {
        if (!viewModel) return
        if (renderAvailable) viewModel.openPreview(clipId)
        else openEditor()
    }

    scale: hovering && !reduceMotion ? 1.01 : 1
    Behavior on scale {
        enabled: !card.reduceMotion
        NumberAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing }
    }

    HoverHandler { id: cardHover }

    // A card is made only near the screen: its still is made before those of the cards out of sight.
    Component.onCompleted: if (viewModel && thumbnailUrl.toString() === "") viewModel.wantStill(clipId)

    // The surface and its shadow: accent glow when focused, a soft drop while hovered.
    ContinuousRect {
        objectName: "cardSurface"
        anchors.fill: parent
        radius: 12
        fillColor: DS.bg2
        shadowColor: card.focused ? Qt.rgba(DS.accent.r, DS.accent.g, DS.accent.b, 0.18)
                                  : card.hovering ? Qt.rgba(0, 0, 0, 0.28) : "transparent"
        shadowRadius: card.focused ? 5 : card.hovering ? 9 : 0
        shadowOffsetY: card.hovering ? 4 : 0
    }

    // The still: clipped to the card's top corners (the tile runs on under the text part so its
    // own rounding stays out of sight).
    Item {
        id: still
        objectName: "cardStill"
        width: parent.width
        height: card.stillHeight
        clip: true

        readonly property string helpText: CandidateCardFormat.stillHelp(card.renderAvailable)

        ThumbFrame {
            objectName: "cardThumb"
            width: parent.width
            height: parent.height + 12
            imagePath: card.thumbnailUrl
            palette: DS.placeholderPalette(card.paletteIndex)
            seed: card.paletteSeed
            ratio: width / Math.max(1, height)
            cornerRadius: 0
            outerClipRadius: 12
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0.5; color: "transparent" }
                GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.66) }
            }
        }
        MouseArea {
            id: stillArea
            objectName: "cardStillArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: card.openStill()
            C.ToolTip.visible: containsMouse
            C.ToolTip.delay: 600
            C.ToolTip.text: still.helpText
        }

        // Play mark: shown only for a rendered clip, takes no input (the still's click previews).
        Item {
            objectName: "cardPlayButton"
            anchors.centerIn: parent
            width: 46
            height: 46
            visible: card.renderAvailable
            opacity: card.hovering ? 1 : 0.4
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Preview clip")
            readonly property string helpText: qsTr("Preview")
            ContinuousRect {
                anchors.fill: parent
                capsule: true
                fillColor: Qt.rgba(0, 0, 0, 0.5)
                borderColor: Qt.rgba(1, 1, 1, 0.3)
                borderWidth: 1
            }
            DSSymbol {
                anchors.centerIn: parent
                anchors.horizontalCenterOffset: 1
                width: 16
                height: 16
                size: 16
                name: "play.fill"
                color: "white"
            }
        }

        // Selection control: invisible and click-through until shown.
        Item {
            id: selectionControl
            objectName: "cardSelectionControl"
            x: 8
            y: 8
            width: 22
            height: 22
            opacity: card.selectionShown ? 1 : 0
            enabled: card.selectionShown
            readonly property string helpText: CandidateCardFormat.selectionHelp(card.selected)
            Accessible.role: Accessible.CheckBox
            Accessible.name: CandidateCardFormat.selectionAccessibilityText(card.selected)
            Accessible.checked: card.selected
            Accessible.selected: card.selected
            ContinuousRect {
                anchors.fill: parent
                capsule: true
                fillColor: Qt.rgba(0, 0, 0, 0.45)
                shadowColor: Qt.rgba(0, 0, 0, 0.35)
                shadowRadius: 2
                shadowOffsetY: 1
            }
            DSSymbol {
                objectName: "cardSelectionSymbol"
                anchors.centerIn: parent
                width: 18
                height: 18
                size: 18
                weight: "semibold"
                name: card.selected ? "checkmark.circle.fill" : "circle"
                color: card.selected ? DS.accent : Qt.rgba(1, 1, 1, 0.95)
            }
            MouseArea {
                id: selectionArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (card.viewModel) card.viewModel.toggleSelection(card.clipId)
                C.ToolTip.visible: containsMouse
                C.ToolTip.delay: 600
                C.ToolTip.text: selectionControl.helpText
            }
        }

        RecommendationMeter {
            id: meter
            objectName: "cardMeter"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 8
            visible: card.tier !== ""
            tier: card.tier !== "" ? card.tier : "fair"
            style: "chip"
            readonly property string helpText: card.meterSummary
            HoverHandler { id: meterHover }
            C.ToolTip.visible: meterHover.hovered && card.tier !== ""
            C.ToolTip.delay: 600
            C.ToolTip.text: helpText
        }

        // The information row along the bottom edge.
        Item {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.bottomMargin: 8
            height: infoRight.height

            readonly property var textShadow: [{ color: Qt.rgba(0, 0, 0, 0.55), radius: 2, x: 0, y: 1 }]

            ShadowedText {
                objectName: "cardTimeRange"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: CandidateCardFormat.timeRange(card.startSeconds, card.endSeconds)
                font: DS.monoFont(10.5, Font.Medium)
                color: Qt.rgba(1, 1, 1, 0.95)
                shadows: parent.textShadow
            }
            Row {
                id: infoRight
                anchors.right: parent.right
                spacing: 6
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8.5
                        height: 8.5
                        size: 8.5
                        name: "clock"
                        color: Qt.rgba(1, 1, 1, 0.95)
                    }
                    ShadowedText {
                        objectName: "cardDuration"
                        anchors.verticalCenter: parent.verticalCenter
                        text: CandidateCardFormat.durationText(card.startSeconds, card.endSeconds)
                        font: DS.monoFont(10.5, Font.Medium)
                        color: Qt.rgba(1, 1, 1, 0.95)
                        shadows: infoRight.parent.textShadow
                    }
                }
                ShadowedText {
                    objectName: "cardHook"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.hasColdOpen
                    text: CandidateCardFormat.hookText(card.hasColdOpen, card.coldOpenSeconds)
                    font: DS.monoFont(10.5, Font.Medium)
                    color: Qt.rgba(1, 1, 1, 0.8)
                    shadows: infoRight.parent.textShadow
                }
                DSSymbol {
                    objectName: "cardEditedMark"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: card.edited
                    width: 9
                    height: 9
                    size: 9
                    weight: "semibold"
                    name: "pencil"
                    color: Qt.rgba(1, 1, 1, 0.95)
                    readonly property string helpText: qsTr("Edited")
                    Accessible.role: Accessible.Graphic
                    Accessible.name: helpText
                    HoverHandler { id: editedHover }
                    C.ToolTip.visible: editedHover.hovered
                    C.ToolTip.delay: 600
                    C.ToolTip.text: helpText
                }
            }
        }
    }

    // The text part: the tagline with the edit affordance, then the badge line.
    Item {
        id: body
        objectName: "cardBody"
        y: still.height
        width: parent.width
        height: bodyColumn.implicitHeight + 11 + 13
        clip: true

        readonly property string helpText: qsTr("Edit clip")
        Accessible.role: Accessible.Button
        Accessible.name: CandidateCardFormat.bodyAccessibilityText(card.shownTagline)
        Accessible.description: qsTr("Opens the editor for this clip")

        ContinuousRect {
            objectName: "cardBodyHover"
            y: -12
            width: parent.width
            height: parent.height + 12
            radius: 12
            fillColor: DS.bg3
            opacity: card.bodyHovering ? 1 : 0
            Behavior on opacity {
                enabled: !card.reduceMotion
                NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
            }
        }
        Column {
            id: bodyColumn
            x: 13
            y: 11
            width: parent.width - 26
            spacing: 8
            Accessible.ignored: true

            Item {
                width: parent.width
                height: Math.max(34, tagline.implicitHeight)
                Text {
                    id: tagline
                    objectName: "cardTagline"
                    anchors.left: parent.left
                    anchors.right: affordance.left
                    anchors.rightMargin: 8
                    anchors.top: parent.top
                    text: card.shownTagline
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font: DS.font(13.5, Font.DemiBold, -0.1)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: taglineMetrics.height + 3
                    color: DS.textPrimary
                    FontMetrics { id: taglineMetrics; font: tagline.font }
                }
                Row {
                    id: affordance
                    objectName: "cardEditAffordance"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.topMargin: 2
                    spacing: 3
                    readonly property color tint: card.bodyHovering ? DS.textPrimary : DS.textSecondary
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 11.5
                        height: 11.5
                        size: 11.5
                        name: "square.and.pencil"
                        color: affordance.tint
                    }
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9
                        height: 9
                        size: 9
                        weight: "semibold"
                        name: "chevron.right"
                        color: affordance.tint
                    }
                }
            }
            Row {
                objectName: "cardBadge"
                visible: card.badge !== "none"
                width: parent.width
                height: 16
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: CandidateCardFormat.badgeAccessibilityText(card.stage, card.renderAvailable, card.framingIssue)
                readonly property color tint: card.badge === "reclaimed" ? DS.textTertiary : DS.warning
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    size: 9
                    name: CandidateCardFormat.badgeSymbol(card.stage, card.renderAvailable, card.framingIssue)
                    color: parent.tint
                }
                Text {
                    objectName: "cardBadgeText"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 13
                    text: CandidateCardFormat.badgeText(card.stage, card.renderAvailable, card.framingIssue)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: DS.font(10.5)
                    color: parent.tint
                }
            }
        }
        MouseArea {
            id: bodyArea
            objectName: "cardBodyArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: card.openEditor()
            C.ToolTip.visible: containsMouse
            C.ToolTip.delay: 600
            C.ToolTip.text: body.helpText
        }
    }

    // The border over everything: accent when focused or selected, amber for a degraded clip.
    ContinuousRect {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: 12
        fillColor: "transparent"
        borderWidth: card.focused ? 1.5 : 1
        borderColor: card.focused || card.selected ? DS.accent
                   : card.stage === "degraded" ? Qt.rgba(1, 214 / 255, 10 / 255, 0.35) : DS.white06
        Behavior on borderWidth {
            enabled: !card.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.InOutQuad }
        }
    }

    // Right click: the context menu ("Preview" only for a rendered clip).
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => {
            // Made when asked for (a menu per card would cost every card a popup), gone once closed.
            const menu = contextMenuComponent.createObject(card)
            menu.closed.connect(() => menu.destroy())
            menu.popup(card, eventPoint.position.x, eventPoint.position.y)
        }
    }
    component MenuEntry: C.MenuItem {
        id: entry
        Accessible.name: text
        implicitHeight: visible ? 28 : 0
        implicitWidth: 172
        contentItem: Text {
            leftPadding: 4
            text: entry.text
            font: DS.font(13)
            color: DS.textPrimary
            verticalAlignment: Text.AlignVCenter
        }
        background: ContinuousRect {
            radius: 5
            fillColor: entry.highlighted ? DS.white10 : "transparent"
        }
    }
    Component {
        id: contextMenuComponent
        C.Menu {
            objectName: "cardContextMenu"
            padding: 4
            background: ContinuousRect {
                implicitWidth: 180
                radius: 8
                fillColor: DS.bg3
                borderColor: DS.white10
                borderWidth: 1
                shadowColor: Qt.rgba(0, 0, 0, 0.4)
                shadowRadius: 12
                shadowOffsetY: 4
            }
            MenuEntry {
                objectName: "cardMenuEdit"
                text: qsTr("Edit clip")
                onTriggered: card.openEditor()
            }
            MenuEntry {
                objectName: "cardMenuPreview"
                text: qsTr("Preview")
                visible: card.renderAvailable
                onTriggered: if (card.viewModel) card.viewModel.openPreview(card.clipId)
            }
        }
    }
}
