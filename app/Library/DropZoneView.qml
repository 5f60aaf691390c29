import QtQuick
import Kelvara.DesignSystem
import Kelvara.Library

// The import page's target for video files: a drag of file URLs over it turns it active; a
// drop hands the file URLs of its items (read in C++) to `filesDropped`, once per drop that
// yielded any. "browse" asks the owner to open its file dialog. It knows nothing of the library.
Item {
    id: root

    /// True while a drag with file URLs is over the zone (the owner follows it).
    property bool isActive: false
    signal filesDropped(var urls)
    signal browseRequested()

    readonly property bool isHovering: hover.hovered
    readonly property bool reduceMotion: DS.reduceMotion

    implicitHeight: column.implicitHeight + 88
    implicitWidth: 480

    DropZoneReader {
        id: reader
        onFilesRead: urls => root.filesDropped(urls)
    }

    // Under the zone: the accent glow while hovered or targeted, else the card shadow.
    ContinuousRect {
        objectName: "dropZoneGlow"
        anchors.fill: face
        radius: 18
        fillColor: DS.bg2
        shadowColor: root.isActive || root.isHovering
                     ? Qt.rgba(20 / 255, 184 / 255, 166 / 255, 0.35 * (root.isActive ? 0.6 : 0.3))
                     : DS.shadowMedium.color
        shadowRadius: root.isActive ? 24 : (root.isHovering ? 16 : 10)
        shadowOffsetY: 4
    }

    Item {
        id: face
        objectName: "dropZoneFace"
        anchors.fill: parent
        scale: root.isHovering && !root.isActive ? 1.005 : 1.0
        Behavior on scale {
            enabled: !root.reduceMotion
            NumberAnimation { duration: DS.expandDuration; easing: DS.expandEasing }
        }

        DropZoneSurface {
            id: surface
            objectName: "dropZoneSurface"
            anchors.fill: parent
            active: root.isActive
            glowOpacity: root.isActive ? 0.22 : (root.isHovering ? 0.12 : 0.05)
            borderScale: root.isHovering ? 0.6 : 0.32
            Behavior on glowOpacity {
                enabled: !root.reduceMotion
                NumberAnimation { duration: DS.pressDuration; easing: DS.pressEasing }
            }
            Behavior on borderScale {
                enabled: !root.reduceMotion
                NumberAnimation { duration: DS.expandDuration; easing: DS.expandEasing }
            }
        }

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 48
            spacing: 16

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                ContinuousRect {
                    anchors.fill: parent
                    radius: 14
                    fillColor: DS.bg3
                    shadowColor: Qt.rgba(20 / 255, 184 / 255, 166 / 255, 0.35 * (root.isActive ? 0.7 : 0.3))
                    shadowRadius: root.isActive ? 16 : 10
                }
                DSSymbol {
                    id: icon
                    objectName: "dropZoneIcon"
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    name: "square.and.arrow.up"
                    size: 26
                    color: root.isActive ? DS.accent : DS.textSecondary
                }
                // The symbol's bounce when the zone turns active or idle.
                SequentialAnimation {
                    id: bounce
                    NumberAnimation { target: icon; property: "scale"; to: 1.18; duration: 110; easing.type: Easing.OutQuad }
                    NumberAnimation { target: icon; property: "scale"; to: 1.0; duration: DS.pressDuration; easing: DS.pressEasing }
                }
                Connections {
                    target: root
                    function onIsActiveChanged() { if (!root.reduceMotion) bounce.restart() }
                }
            }

            Text {
                objectName: "dropZoneTitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.isActive ? qsTr("Drop to import") : qsTr("Drag video files here")
                font: DS.font(18, Font.DemiBold)
                color: DS.textPrimary
                bottomPadding: 4
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                Text {
                    text: qsTr("or ")
                    font: DS.font(13)
                    color: DS.textTertiary
                }
                Text {
                    id: browse
                    objectName: "browseButton"
                    text: qsTr("browse")
                    font: DS.font(13)
                    color: DS.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    TapHandler { onTapped: root.browseRequested() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                Text {
                    text: qsTr(" to choose")
                    font: DS.font(13)
                    color: DS.textTertiary
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6
                Repeater {
                    model: ["MP4", "MOV", "MKV", "AVI"]
                    Item {
                        width: chipText.implicitWidth + 14
                        height: 18
                        ContinuousRect {
                            anchors.fill: parent
                            capsule: true
                            fillColor: DS.bg3
                            borderColor: DS.white06
                            borderWidth: 1
                        }
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: modelData
                            font: DS.monoFont(10, Font.DemiBold)
                            color: DS.textTertiary
                        }
                    }
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 5
                topPadding: 4
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: "lock"
                    size: 10
                    color: DS.white28
                }
                Text {
                    objectName: "dropZoneFootnote"
                    text: qsTr("All processing on-device by default")
                    font: DS.font(11)
                    color: DS.white28
                }
            }
        }

        HoverHandler { id: hover }

        DropArea {
            id: dropArea
            objectName: "dropZoneArea"
            anchors.fill: parent
            keys: ["text/uri-list"]
            onEntered: drag => {
                drag.accept(Qt.CopyAction)
                root.isActive = true
            }
            onExited: root.isActive = false
            onDropped: drop => {
                root.isActive = false
                const data = {}
                for (const format of drop.formats) data[format] = drop.getDataAsString(format)
                drop.accept(Qt.CopyAction)
                reader.read(data)
            }
        }
    }
}
