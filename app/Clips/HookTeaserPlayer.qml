import QtQuick
import QtQuick.Controls as C
import QtMultimedia
import Kelvara.DesignSystem
import Kelvara.Clips

// Plays the hook teaser at the head of a rendered clip: the first `teaserDuration` seconds of
// `renderUrl`, at 9:16 fitted into the space given, then reports `ended` once. A click anywhere
// stops it early (and reports `ended`); taking the view away only pauses it. The dark gradient
// stands in until the file's first picture. A file that cannot be played says so over the
// gradient for a moment and then ends like any other teaser. The rules are TeaserController's.
Item {
    id: root

    property url renderUrl
    property real teaserDuration: 0
    signal ended()

    readonly property alias controller: controller
    readonly property alias player: player

    implicitWidth: 270
    implicitHeight: 480

    MediaPlayer {
        id: player
        objectName: "teaserPlayer"
    }

    PlayerAudioRoute {
        objectName: "teaserAudioRoute"
        player: player
    }

    TeaserController {
        id: controller
        objectName: "teaserController"
        player: player
        onEnded: root.ended()
    }

    // The end check; it runs only while the teaser is on screen.
    Timer {
        objectName: "teaserEndTimer"
        interval: 200
        repeat: true
        running: root.visible && controller.running
        onTriggered: controller.tick()
    }

    // The file opens only once the picture has somewhere to go (a sink swapped into a stream
    // already set up can end it), and again whenever the file changes. The first start waits for
    // the next turn of the event loop, so a host that takes the view away on an end reported at
    // once never does so while the view is still being made.
    property bool completed: false
    readonly property bool outputReady: player.videoOutput !== null
    function begin() {
        if (root.completed && root.outputReady) controller.start(root.renderUrl, root.teaserDuration)
    }
    onRenderUrlChanged: begin()
    onOutputReadyChanged: begin()
    Component.onCompleted: Qt.callLater(() => { root.completed = true; root.begin() })
    Component.onDestruction: controller.stop()

    Item {
        id: frame
        objectName: "teaserFrame"
        anchors.centerIn: parent
        width: Math.min(parent.width, parent.height * 9 / 16)
        height: width * 16 / 9

        RoundedPlayerView {
            objectName: "teaserPlayerView"
            anchors.fill: parent
            player: player
            cornerRadius: 4
            controlsStyle: 0
        }

        ContinuousRect {
            objectName: "teaserPlaceholder"
            anchors.fill: parent
            visible: !controller.pictureShown
            radius: 4
            fillColor: DS.bg3
            fillBottomColor: DS.bg1
        }

        Column {
            objectName: "teaserMessage"
            visible: controller.message !== ""
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 6
            DSSymbol {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 14
                height: 14
                size: 14
                weight: "semibold"
                name: "exclamationmark.triangle.fill"
                color: DS.danger
            }
            Text {
                objectName: "teaserMessageText"
                width: parent.width
                text: controller.message
                font: DS.font(11)
                color: DS.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }

        MouseArea {
            id: stopArea
            objectName: "teaserStopArea"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: controller.click()
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Stop the hook teaser")
            Accessible.onPressAction: controller.click()
            C.ToolTip.visible: containsMouse
            C.ToolTip.delay: 600
            C.ToolTip.text: qsTr("Click to stop")
        }
    }
}
