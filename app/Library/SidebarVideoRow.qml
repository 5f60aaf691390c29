import QtQuick
import Kelvara.DesignSystem

// One row of the sidebar's list, 44 high: the 32 × 32 poster (or its placeholder), the title and
// the duration. Selected: the accent-soft shape with its glow and the accent bar just left of
// it; hovered: the hover fill. The whole row takes clicks; a secondary click asks for the menu.
//   video   a row map of SidebarController (id, title, duration, poster, palette, seed)
Item {
    id: row

    property var video: ({})
    property bool isSelected: false
    /// False: changes of the selection and hover show at once (a row being given to another video).
    property bool animated: true
    readonly property bool isHovered: hover.hovered
    signal clicked()
    signal contextMenuRequested(point position)

    implicitHeight: 44
    Accessible.role: Accessible.ListItem
    Accessible.name: video.title || ""
    Accessible.selectable: true
    Accessible.selected: isSelected

    // The selection's shape and glow, then the hover fill under the pointer.
    ContinuousRect {
        objectName: "rowSelectedFill"
        anchors.fill: parent
        radius: 7
        fillColor: DS.accentSoft
        shadowColor: Qt.rgba(DS.accentGlow.r, DS.accentGlow.g, DS.accentGlow.b, DS.accentGlow.a * 0.45)
        shadowRadius: 8
        opacity: row.isSelected ? 1 : 0
        // Faded out, it is not painted at all: a new row costs its poster and texts only.
        visible: opacity > 0
        Behavior on opacity { enabled: row.animated; NumberAnimation { duration: DS.pressDuration; easing: DS.pressEasing } }
    }
    ContinuousRect {
        objectName: "rowHoverFill"
        anchors.fill: parent
        radius: 7
        fillColor: DS.white04
        opacity: row.isHovered && !row.isSelected ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: row.animated; NumberAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
    }

    // Placed by anchors, not by Row and Column: a row is made on every keystroke that brings it
    // into view, and positioners lay themselves out again as each child comes.
    ThumbFrame {
        id: poster
        objectName: "rowPoster"
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        imagePath: row.video.poster || ""
        palette: row.video.palette || []
        seed: row.video.seed || 0
        ratio: 1
        cornerRadius: 6
        outerClipRadius: 5
    }
    Item {
        id: texts
        anchors.left: poster.right
        anchors.leftMargin: 9
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: duration.visible ? duration.y + duration.height : title.height
        Text {
            id: title
            objectName: "rowTitle"
            width: parent.width
            text: row.video.title || ""
            font: DS.font(12.5, Font.DemiBold)
            color: DS.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            id: duration
            objectName: "rowDuration"
            y: title.height + 2
            visible: text !== ""
            text: row.video.duration || ""
            font: DS.monoFont(10.5)
            color: DS.white28
        }
    }

    // The bar stands in the list's side inset, just left of the selection's shape.
    Rectangle {
        objectName: "rowSelectionBar"
        x: -6
        y: 8
        width: 3
        height: row.height - 16
        radius: 2
        color: DS.accent
        opacity: row.isSelected ? 1 : 0
        Behavior on opacity { enabled: row.animated; NumberAnimation { duration: DS.pressDuration; easing: DS.pressEasing } }
    }

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onTapped: (point, button) => {
            if (button === Qt.RightButton) row.contextMenuRequested(point.position)
            else row.clicked()
        }
    }
}
