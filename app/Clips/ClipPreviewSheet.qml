import QtQuick
import QtMultimedia
import Kelvara.DesignSystem
import Kelvara.Clips

// The modal sheet that plays one rendered clip: it fills its parent, dims and swallows every
// input behind it, and shows the clip on a 9:16 stage (PreviewStageLayout) with an accent glow,
// the floating controls and a close button. It plays `url` as soon as it is on screen and
// pauses when it leaves (hidden or destroyed). The close button and Escape ask the host to take
// the sheet away (`closeRequested`); the sheet never checks the file: one that cannot be played
// shows a still, black stage and closes all the same.
FocusScope {
    id: root

    property url url
    signal closeRequested()

    readonly property alias player: player
    readonly property alias stage: stage

    implicitWidth: stageLayout.minimumSheetWidth
    implicitHeight: stageLayout.minimumSheetHeight
    focus: true

    function close() {
        player.pause()
        root.closeRequested()
    }

    // The file is opened and played only once the picture has somewhere to go: a video sink
    // swapped into a stream that is already set up can end it ("Internal data stream error").
    readonly property bool outputReady: player.videoOutput !== null

    function followVisibility() {
        if (root.visible) {
            if (root.outputReady) player.play()
            root.forceActiveFocus()
        } else {
            player.pause()
        }
    }
    onOutputReadyChanged: if (outputReady && visible) player.play()

    onVisibleChanged: followVisibility()
    Component.onCompleted: followVisibility()
    Component.onDestruction: player.pause()

    // Escape here closes the sheet only, before any window shortcut can claim it.
    Keys.onShortcutOverride: (event) => { event.accepted = event.key === Qt.Key_Escape }
    Keys.onEscapePressed: root.close()

    MediaPlayer {
        id: player
        objectName: "previewPlayer"
        source: root.outputReady ? root.url : ""
    }

    PlayerAudioRoute {
        objectName: "previewAudioRoute"
        player: player
    }

    PreviewStageLayout {
        id: stageLayout
        sheetWidth: Math.max(root.width, minimumSheetWidth)
        sheetHeight: Math.max(root.height, minimumSheetHeight)
    }

    // Modal: nothing behind the sheet sees a press, a hover or a wheel turn.
    MouseArea {
        objectName: "previewBlocker"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: (wheel) => { wheel.accepted = true }
    }

    Rectangle {
        objectName: "previewBackground"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: DS.bg0 }
            GradientStop { position: 1; color: DS.bg1 }
        }
    }

    Item {
        id: stage
        objectName: "previewStage"
        anchors.centerIn: parent
        width: stageLayout.stageWidth
        height: stageLayout.stageHeight

        ContinuousRect {
            objectName: "previewGlow"
            anchors.fill: parent
            radius: 18
            scale: 1.1
            fillColor: "transparent"
            shadowColor: Qt.rgba(DS.accent.r, DS.accent.g, DS.accent.b, 0.35)
            shadowRadius: 48
        }

        // The player's large shadow, cast by its rounded shape.
        ContinuousRect {
            anchors.fill: parent
            radius: 18
            fillColor: "black"
            shadowColor: DS.shadowLarge.color
            shadowRadius: DS.shadowLarge.radius
            shadowOffsetX: DS.shadowLarge.x
            shadowOffsetY: DS.shadowLarge.y
        }

        RoundedPlayerView {
            id: playerView
            objectName: "previewPlayerView"
            anchors.fill: parent
            player: player
            cornerRadius: 18
            controlsStyle: 2
        }

        ContinuousRect {
            objectName: "previewEdge"
            anchors.fill: parent
            radius: 18
            fillColor: "transparent"
            borderColor: DS.white10
            borderWidth: 1
        }

        CloseGlassButton {
            id: closeButton
            objectName: "previewCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 16
            // Escape is the sheet's own while it has the focus; the button's shortcut covers the rest.
            onClicked: root.close()
        }
    }
}
