import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The first-run onboarding, laid over the whole window: a dimmed backdrop that swallows every
// click and key, and a card of four steps. The only way out is the last step's button, which
// emits `completed` (set the application's onboarding flag there) after the step model has
// stored the key. Fill the window with it: `OnboardingFlow { anchors.fill: parent }`.
Item {
    id: root
    objectName: "onboardingFlow"

    signal completed()
    readonly property alias model: onboarding
    readonly property size cardSize: onboarding.cardSize(Qt.size(width, height))

    OnboardingModel {
        id: onboarding
        onCompleted: root.completed()
        onStepChanged: fade.restart()
    }

    // No keyboard shortcuts, and nothing reaches the window beneath; Tab moves between the
    // card's own buttons only (Space presses the focused one).
    focus: true
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            forwardButton.forceActiveFocus(Qt.TabFocusReason)
        event.accepted = true
    }
    Component.onCompleted: forceActiveFocus()

    Rectangle {
        objectName: "onboardingBackdrop"
        anchors.fill: parent
        color: Qt.rgba(DS.bg0.r, DS.bg0.g, DS.bg0.b, 0.6)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    Item {
        id: card
        objectName: "onboardingCard"
        anchors.centerIn: parent
        width: root.cardSize.width
        height: Math.min(root.cardSize.height, Math.max(260, column.naturalHeight))

        // Clicks on the card's empty parts stop here too.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        ContinuousRect {
            anchors.fill: parent
            radius: 14
            fillColor: DS.bg2
            shadowColor: Qt.rgba(0, 0, 0, 0.5)
            shadowRadius: 45
            shadowOffsetY: 15
        }

        OnboardingIllustration {
            id: illustration
            objectName: "onboardingIllustration"
            width: 280
            height: parent.height
            step: onboarding.currentStep
            leadingRadius: 14
        }

        Item {
            id: column
            objectName: "onboardingContent"
            x: 280 + 32
            width: card.width - 280 - 64
            height: card.height

            readonly property real naturalHeight: 28 + progress.height + 18 + headingBlock.height + 18
                                                  + stepContent.contentHeight + stepContent.bottomMargin + footer.height

            NumberAnimation {
                id: fade
                target: column
                property: "opacity"
                from: 0.35
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }

            Item {
                id: progress
                objectName: "onboardingProgress"
                y: 28
                width: parent.width
                height: Math.max(marks.height, stepText.implicitHeight)

                Row {
                    id: marks
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Repeater {
                        model: onboarding.marks
                        delegate: ContinuousRect {
                            required property string modelData
                            required property int index
                            objectName: "mark:" + index
                            width: modelData === "current" ? 22 : 6
                            height: 6
                            capsule: true
                            fillColor: modelData === "ahead" ? Qt.rgba(1, 1, 1, 0.15) : DS.accent
                        }
                    }
                }
                Text {
                    id: stepText
                    objectName: "onboardingStepText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: onboarding.progressText
                    font: DS.font(11)
                    color: DS.textTertiary
                }
            }

            Column {
                id: headingBlock
                anchors.top: progress.bottom
                anchors.topMargin: 18
                width: parent.width
                spacing: 6
                Text {
                    objectName: "onboardingHeading"
                    width: parent.width
                    text: onboarding.heading
                    font: DS.font(22, Font.Bold, -0.44)
                    color: DS.textPrimary
                    wrapMode: Text.Wrap
                }
                OnboardingBodyText {
                    objectName: "onboardingIntroduction"
                    width: parent.width
                    text: onboarding.introduction
                    font: DS.font(13)
                    color: DS.textTertiary
                    extraSpacing: 6.5
                }
            }

            Flickable {
                id: stepContent
                objectName: "onboardingStepContent"
                anchors.top: headingBlock.bottom
                anchors.topMargin: 18
                anchors.bottom: footer.top
                width: parent.width
                clip: true
                contentWidth: width
                contentHeight: stepLoader.height
                // Room between the last row and the footer's divider, also when the content scrolls.
                bottomMargin: 16
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight + bottomMargin > height

                Loader {
                    id: stepLoader
                    width: stepContent.width - 6
                    sourceComponent: [longToShortStep, frontierStep, creditsStep, letsGoStep][onboarding.currentStep]
                }
            }

            Column {
                id: footer
                anchors.bottom: parent.bottom
                width: parent.width

                Rectangle { objectName: "onboardingFooterDivider"; width: parent.width; height: 1; color: DS.white06 }
                Item {
                    width: parent.width
                    height: 30 + 36

                    T.AbstractButton {
                        id: backButton
                        objectName: "onboardingBack"
                        Accessible.name: text
                        text: qsTr("Back")
                        visible: onboarding.showsBack
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        height: 24
                        leftPadding: 10
                        rightPadding: 10
                        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                        KeyNavigation.tab: forwardButton
                        KeyNavigation.backtab: forwardButton
                        background: ContinuousRect {
                            radius: 6
                            fillColor: "transparent"
                            borderColor: backButton.visualFocus ? DS.accent : DS.white10
                            borderWidth: backButton.visualFocus ? 2 : 1
                        }
                        contentItem: Row {
                            spacing: 4
                            DSSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.left"
                                size: 10
                                width: 10
                                height: 10
                                weight: "semibold"
                                color: DS.textSecondary
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: backButton.text
                                font: DS.font(12, Font.Medium)
                                color: DS.textSecondary
                            }
                        }
                        onClicked: onboarding.back()
                    }

                    T.AbstractButton {
                        id: forwardButton
                        objectName: "onboardingForward"
                        Accessible.name: text
                        text: onboarding.forwardLabel
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        height: 30
                        leftPadding: 14
                        rightPadding: 14
                        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
                        KeyNavigation.tab: backButton.visible ? backButton : forwardButton
                        KeyNavigation.backtab: backButton.visible ? backButton : forwardButton
                        background: ContinuousRect {
                            objectName: "forwardFill"
                            radius: 7
                            fillColor: DS.accent
                            borderColor: DS.textPrimary
                            borderWidth: forwardButton.visualFocus ? 2 : 0
                        }
                        contentItem: Row {
                            spacing: 6
                            Text {
                                objectName: "onboardingForwardLabel"
                                anchors.verticalCenter: parent.verticalCenter
                                text: forwardButton.text
                                font: DS.font(13, Font.DemiBold)
                                color: DS.onAccent
                            }
                            DSSymbol {
                                objectName: "onboardingForwardChevron"
                                visible: onboarding.forwardHasChevron
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.right"
                                size: 10
                                width: 10
                                height: 10
                                weight: "semibold"
                                color: DS.onAccent
                            }
                        }
                        onClicked: onboarding.forward()
                    }
                }
            }
        }

        ContinuousRect {
            anchors.fill: parent
            radius: 14
            fillColor: "transparent"
            borderColor: DS.white10
            borderWidth: 1
        }
    }

    Component {
        id: longToShortStep
        Column {
            objectName: "longToShortStep"
            spacing: 14
            KelvaraWordmark {
                fontSize: 22
                height: implicitHeight + 2
            }
            Repeater {
                model: onboarding.features
                delegate: FeatureItem {
                    required property var modelData
                    width: stepLoader.width
                    icon: modelData.icon
                    title: modelData.title
                    description: modelData.description
                }
            }
        }
    }

    Component {
        id: frontierStep
        Column {
            objectName: "frontierStep"
            spacing: 14
            ContinuousRect {
                objectName: "modelCallout"
                width: stepLoader.width
                height: calloutRow.height + 24
                radius: 8
                fillColor: DS.infoSoft
                borderColor: DS.white10
                borderWidth: 1
                Row {
                    id: calloutRow
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 10
                    DSSymbol {
                        name: "sparkles"
                        size: 14
                        width: 14
                        height: 14
                        color: DS.info
                    }
                    OnboardingBodyText {
                        width: parent.width - 24
                        text: onboarding.calloutStyledText(DS.textPrimary, DS.textSecondary)
                        textFormat: Text.StyledText
                        font: DS.font(12)
                        extraSpacing: 6
                    }
                }
            }
            Column {
                spacing: 10
                Repeater {
                    model: onboarding.modelRows
                    delegate: Row {
                        required property var modelData
                        spacing: 10
                        Item {
                            width: 16
                            height: 13
                            DSSymbol {
                                y: 1
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: modelData.icon
                                size: 12
                                width: 12
                                height: 12
                                color: DS.accent
                            }
                        }
                        OnboardingBodyText {
                            width: stepLoader.width - 26
                            text: modelData.text
                            font: DS.font(12)
                            color: DS.textSecondary
                            extraSpacing: 4.8
                        }
                    }
                }
            }
        }
    }

    Component {
        id: creditsStep
        Column {
            objectName: "creditsStep"
            spacing: 12
            ContinuousRect {
                objectName: "creditsCard"
                width: stepLoader.width
                height: creditsRow.height + 24
                radius: 8
                fillColor: Qt.rgba(1, 1, 1, 0.02)
                borderColor: DS.white06
                borderWidth: 1
                Row {
                    id: creditsRow
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 10
                    OnboardingTile { icon: "creditcard" }
                    Column {
                        width: parent.width - 38
                        spacing: 2
                        Text {
                            text: onboarding.creditsTitle
                            font: DS.font(13, Font.DemiBold)
                            color: DS.textPrimary
                        }
                        OnboardingBodyText {
                            width: parent.width
                            text: onboarding.creditsBody
                            font: DS.font(11.5)
                            color: DS.textTertiary
                            extraSpacing: 5.75
                        }
                    }
                }
            }
            ContinuousRect {
                objectName: "freeCreditsBadge"
                width: stepLoader.width
                height: badgeRow.height + 24
                radius: 8
                fillColor: DS.accentSoft
                borderColor: DS.accentBorder
                borderWidth: 1
                Row {
                    id: badgeRow
                    x: 14
                    y: 12
                    spacing: 8
                    DSSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "sparkles"
                        size: 13
                        width: 13
                        height: 13
                        color: DS.accent
                    }
                    Text {
                        objectName: "freeCreditsText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: onboarding.freeCreditsBadge
                        font: DS.font(12.5, Font.DemiBold)
                        color: DS.textPrimary
                    }
                }
            }
        }
    }

    Component {
        id: letsGoStep
        Column {
            objectName: "letsGoStep"
            spacing: 14
            Repeater {
                model: onboarding.features
                delegate: FeatureItem {
                    required property var modelData
                    width: stepLoader.width
                    icon: modelData.icon
                    title: modelData.title
                    description: modelData.description
                }
            }
        }
    }
}
