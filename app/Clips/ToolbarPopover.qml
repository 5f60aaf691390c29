import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// A small popover under its button, its arrow pointing up at it, on the sunken surface. Closes
// on Escape and on a press outside.
T.Popup {
    id: popover

    /// The button it hangs from (its parent).
    property Item anchorItem: parent

    x: Math.round((anchorItem ? anchorItem.width : 0) / 2 - width / 2)
    y: (anchorItem ? anchorItem.height : 0) + 8
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    focus: true
    // Where the arrow points: the button's centre, measured once the popover is placed (it may
    // have been moved to stay inside the window).
    property real arrowX: width / 2
    onOpened: arrowX = background.mapFromItem(anchorItem, anchorItem.width / 2, 0).x

    implicitWidth: contentWidth + leftPadding + rightPadding
    implicitHeight: contentHeight + topPadding + bottomPadding

    background: Item {
        ContinuousRect {
            anchors.fill: parent
            radius: 8
            fillColor: DS.bg2
            borderColor: DS.white10
            borderWidth: 1
            shadowColor: Qt.rgba(0, 0, 0, 0.4)
            shadowRadius: 12
            shadowOffsetY: 4
        }
        // The arrow: a turned square whose lower half the body covers.
        Rectangle {
            objectName: "popoverArrow"
            x: Math.round(popover.arrowX - 6)
            y: -6
            width: 12
            height: 12
            rotation: 45
            color: DS.bg2
            border.width: 1
            border.color: DS.white10
            z: 1
        }
        Rectangle {
            x: Math.round(popover.arrowX - 9)
            y: 1
            width: 18
            height: 8
            color: DS.bg2
            z: 2
        }
    }
}
