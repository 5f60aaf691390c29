import QtQuick
import Kelvara.DesignSystem

// The mock of a short vertical clip: a 9 : 16 frame (the largest that fits the item) showing the
// clip's still or the placeholder artwork, a faint guide outline and, on request, a tagline card
// (white title card or dark translucent), a caption line whose first two words sit on an accent
// chip, a time read-out and six player-chrome segments. Leave `taglineText`, `captionText` and
// `time` undefined for none.
Item {
    id: root

    property url imagePath
    property var palette: []
    property real seed: 0
    property var taglineText: undefined
    property bool useTitleCardStyle: true
    property var captionText: undefined
    property var time: undefined
    property color accent: DS.accent
    property bool showsChrome: false

    readonly property alias layout: layout
    readonly property alias picture: picture

    function present(value) { return value !== undefined && value !== null }

    VerticalFrameLayout {
        id: layout
        availableWidth: root.width
        availableHeight: root.height
        captionText: root.present(root.captionText) ? root.captionText : ""
    }

    Item {
        id: frame
        objectName: "verticalFrame"
        x: layout.frame.x
        y: layout.frame.y
        width: layout.frame.width
        height: layout.frame.height

        // Black backing and the deep drop shadow of the clipped frame.
        ContinuousRect {
            objectName: "frameBacking"
            anchors.fill: parent
            radius: 8
            fillColor: "black"
            shadowColor: Qt.rgba(0, 0, 0, 0.5)
            shadowRadius: 24
            shadowOffsetY: 18
        }

        Item {
            anchors.fill: parent
            clip: true

            ThumbFrame {
                id: picture
                objectName: "framePicture"
                anchors.fill: parent
                imagePath: root.imagePath
                palette: root.palette
                seed: root.seed
                ratio: 9 / 16
                cornerRadius: 6
                outerClipRadius: 8
            }

            ContinuousRect {
                objectName: "guideOutline"
                x: layout.guideOutline.x
                y: layout.guideOutline.y
                width: layout.guideOutline.width
                height: layout.guideOutline.height
                radius: 4
                borderColor: Qt.rgba(1, 1, 1, 0.18)
                borderWidth: 1
            }

            Repeater {
                model: root.showsChrome ? layout.chromeSegments : []
                ContinuousRect {
                    objectName: "chromeSegment" + index
                    x: modelData.x
                    y: modelData.y
                    width: modelData.width
                    height: modelData.height
                    capsule: true
                    fillColor: index === 2 ? "white" : Qt.rgba(1, 1, 1, 0.35)
                }
            }

            Item {
                id: card
                objectName: "taglineCard"
                visible: root.present(root.taglineText)
                width: layout.contentWidth
                height: taglineText.implicitHeight + 16
                x: layout.taglineCenter.x - width / 2
                y: layout.taglineCenter.y - height / 2

                TaglineCardSurface {
                    objectName: "taglineCardSurface"
                    anchors.fill: parent
                    titleCardStyle: root.useTitleCardStyle
                    accent: root.accent
                    backdrop: picture
                }

                ShadowedText {
                    id: taglineText
                    objectName: "taglineText"
                    anchors.centerIn: parent
                    width: parent.width - 20
                    maxWidth: parent.width - 20
                    text: root.present(root.taglineText) ? root.taglineText : ""
                    font: DS.font(14, Font.ExtraBold)
                    color: root.useTitleCardStyle ? Qt.rgba(11 / 255, 11 / 255, 11 / 255, 1) : "white"
                    horizontalAlignment: Text.AlignHCenter
                    extraLineSpacing: 1
                    shadows: root.useTitleCardStyle ? [] : [{ color: Qt.rgba(0, 0, 0, 0.5), radius: 6, x: 0, y: 2 }]
                }
            }

            Row {
                id: caption
                objectName: "captionLine"
                visible: root.present(root.captionText)
                spacing: 4
                x: layout.captionCenter.x - width / 2
                y: layout.captionCenter.y - height / 2

                Item {
                    id: chip
                    objectName: "captionChip"
                    visible: layout.captionLead !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: leadText.implicitWidth + 12
                    implicitHeight: leadText.implicitHeight + 4

                    ContinuousRect {
                        anchors.fill: parent
                        radius: 3
                        fillColor: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, root.accent.a * 0.85)
                    }
                    Text {
                        id: leadText
                        objectName: "captionLead"
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, layout.contentWidth - 12)
                        text: layout.captionLead
                        font: DS.font(13.5, Font.Bold)
                        color: Qt.rgba(14 / 255, 14 / 255, 15 / 255, 1)
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }

                ShadowedText {
                    objectName: "captionTail"
                    visible: layout.captionTail !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    maxWidth: Math.max(0, layout.contentWidth - (chip.visible ? chip.width + caption.spacing : 0))
                    text: layout.captionTail
                    font: DS.font(13.5, Font.Bold)
                    color: "white"
                    shadows: [{ color: Qt.rgba(0, 0, 0, 0.85), radius: 4, x: 0, y: 2 },
                              { color: Qt.rgba(0, 0, 0, 0.5), radius: 14, x: 0, y: 0, includesEarlier: true }]
                }
            }

            Text {
                objectName: "frameTime"
                visible: root.present(root.time)
                anchors.top: parent.top
                anchors.topMargin: 4
                anchors.right: parent.right
                anchors.rightMargin: 8
                text: root.present(root.time) ? root.time : ""
                font: DS.monoFont(10)
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }

        ContinuousRect {
            objectName: "frameBorder"
            anchors.fill: parent
            radius: 8
            borderColor: DS.white10
            borderWidth: 1
        }
    }
}
