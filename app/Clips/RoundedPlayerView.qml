import QtQuick
import QtQuick.Templates as T
import QtMultimedia
import Kelvara.DesignSystem
import Kelvara.Clips

// A player's picture with rounded corners and a chosen set of controls (PlayerControlsLayout:
// 0 none, 1 inline, 2 floating, 3 minimal). The view shows `player` without owning it: a new
// style swaps only the controls, another player object takes the picture over, and binding the
// same player again leaves playback alone. The picture is fitted whole (no crop) on black.
// Frames are drawn by hardware scene graphs only: on the software renderer the view shows its
// black face and the controls.
Item {
    id: view

    property MediaPlayer player: null
    property real cornerRadius: 0
    property int controlsStyle: 0

    readonly property bool pictureClipped: GraphicsInfo.api !== GraphicsInfo.Software
    readonly property alias controls: controlsLayout

    PlayerControlsLayout {
        id: controlsLayout
        objectName: "playerControlsLayout"
        controlsStyle: view.controlsStyle
        hovered: pointer.hovered
        playing: view.player !== null && view.player.playbackState === MediaPlayer.PlayingState
        position: view.player ? view.player.position : 0
        duration: view.player ? view.player.duration : 0
    }

    HoverHandler { id: pointer }

    // Made before the picture so that it goes first and hands the player's output back while
    // the picture still exists.
    PlayerVideoLink {
        id: videoLink
        objectName: "playerVideoLink"
        player: view.player
        videoOutput: picture
    }

    ContinuousRect {
        objectName: "playerBackdrop"
        anchors.fill: parent
        radius: view.cornerRadius
        fillColor: "black"
    }

    VideoOutput {
        id: picture
        objectName: "playerPicture"
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
        layer.enabled: view.pictureClipped
        layer.effect: RoundedLayerClip { radius: view.cornerRadius }
    }

    function togglePlayback() {
        if (!view.player) return
        if (controlsLayout.playing) view.player.pause()
        else view.player.play()
    }

    component PlayPauseButton: T.AbstractButton {
        id: playPause
        objectName: "playPauseButton"
        property real glyph: 14
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        Accessible.name: controlsLayout.playPauseLabel
        contentItem: Item {
            DSSymbol {
                anchors.centerIn: parent
                name: controlsLayout.playPauseSymbol
                size: playPause.glyph
                color: "white"
            }
        }
        onClicked: view.togglePlayback()
    }

    component ControlsBar: ContinuousRect {
        radius: 10
        fillColor: Qt.rgba(0.06, 0.08, 0.11, 0.72)
        borderColor: DS.white10
        borderWidth: 1

        PlayPauseButton {
            id: barButton
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
        }
        T.Slider {
            id: scrubber
            objectName: "playerScrubber"
            anchors.left: barButton.right
            anchors.leftMargin: 6
            anchors.right: timeLabel.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            height: 20
            focusPolicy: Qt.NoFocus
            from: 0
            to: Math.max(1, controlsLayout.duration)
            value: controlsLayout.position
            enabled: view.player !== null && view.player.seekable
            onMoved: if (view.player) view.player.position = value
            background: Rectangle {
                x: scrubber.leftPadding
                y: scrubber.topPadding + scrubber.availableHeight / 2 - height / 2
                width: scrubber.availableWidth
                height: 3
                radius: 1.5
                color: DS.white22
                Rectangle {
                    width: scrubber.visualPosition * parent.width
                    height: parent.height
                    radius: parent.radius
                    color: "white"
                }
            }
            handle: Rectangle {
                x: scrubber.leftPadding + scrubber.visualPosition * (scrubber.availableWidth - width)
                y: scrubber.topPadding + scrubber.availableHeight / 2 - height / 2
                width: 10
                height: 10
                radius: 5
                color: "white"
            }
        }
        Text {
            id: timeLabel
            objectName: "playerTime"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: controlsLayout.timeText
            color: "white"
            font.family: DS.monospacedFamily
            font.pixelSize: 11
        }
    }

    Loader {
        id: controlsLoader
        objectName: "playerControls"
        anchors.fill: parent
        active: controlsLayout.hasControls
        opacity: controlsLayout.controlsShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !DS.reduceMotion
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        sourceComponent: controlsLayout.minimal ? minimalControls
                       : controlsLayout.docked ? dockedControls : floatingControls
    }

    Component {
        id: floatingControls
        Item {
            ControlsBar {
                objectName: "floatingControls"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                width: Math.min(parent.width - 28, 420)
                height: 40
                shadowColor: DS.shadowSmall.color
                shadowRadius: DS.shadowSmall.radius
                shadowOffsetY: DS.shadowSmall.y
            }
        }
    }

    Component {
        id: dockedControls
        Item {
            ControlsBar {
                objectName: "inlineControls"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: Math.max(4, view.cornerRadius * 0.3)
                height: 34
                radius: Math.max(0, view.cornerRadius * 0.7)
            }
        }
    }

    Component {
        id: minimalControls
        Item {
            ContinuousRect {
                objectName: "minimalControls"
                anchors.centerIn: parent
                width: 44
                height: 44
                capsule: true
                fillColor: Qt.rgba(0, 0, 0, 0.5)
                borderColor: DS.white10
                borderWidth: 1
                PlayPauseButton {
                    anchors.fill: parent
                    glyph: 18
                }
            }
        }
    }
}
