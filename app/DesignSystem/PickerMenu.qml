import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A pop-up menu drawn without button chrome: the current item's name and an up-down chevron on a
// dark rounded field. `items` are {raw, name}; the item equal to `current` carries a checkmark;
// choosing one emits picked(raw) (the owner keeps the value).
T.AbstractButton {
    id: button

    property var items: []
    property string current: ""
    property string currentName: ""
    property real fieldHeight: 30
    property real fieldRadius: 6
    property real sidePadding: 10
    property real fontSize: 12
    /// Item objectNames are this prefix and the item's raw name.
    property string itemPrefix: "pickerItem:"
    /// The menu's objectName.
    property string menuName: objectName + "Menu"

    signal picked(string raw)

    readonly property alias menu: menu

    Accessible.name: currentName
    height: fieldHeight
    implicitHeight: fieldHeight
    implicitWidth: label.implicitWidth + chevron.width + 2 * sidePadding + 16
    leftPadding: sidePadding
    rightPadding: sidePadding
    hoverEnabled: true

    background: ContinuousRect {
        radius: button.fieldRadius
        fillColor: Qt.rgba(0, 0, 0, 0.25)
        borderColor: DS.white10
        borderWidth: 1
    }
    contentItem: Item {
        Text {
            id: label
            objectName: "pickerLabel"
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: button.currentName
            elide: Text.ElideRight
            font: DS.font(button.fontSize)
            color: DS.textPrimary
        }
        DSSymbol {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            size: 9
            width: 9
            height: 9
            weight: "semibold"
            color: DS.textTertiary
        }
    }
    // The entries are made when the menu first opens: a page shows several closed menus.
    onClicked: {
        menu.built = true
        menu.open()
    }

    T.Menu {
        id: menu
        property bool built: false
        objectName: button.menuName
        y: button.height + 4
        topPadding: 4
        bottomPadding: 4
        implicitWidth: Math.max(button.width, 190)
        implicitHeight: contentHeight + topPadding + bottomPadding
        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: false
            clip: true
            currentIndex: menu.currentIndex
        }
        background: ContinuousRect {
            radius: 8
            fillColor: DS.bg3
            borderColor: DS.white10
            borderWidth: 1
            shadowColor: Qt.rgba(0, 0, 0, 0.4)
            shadowRadius: 16
            shadowOffsetY: 6
        }
        Instantiator {
            model: menu.built ? button.items : []
            delegate: T.MenuItem {
                id: entry
                required property var modelData
                objectName: button.itemPrefix + modelData.raw
                text: modelData.name
                Accessible.name: text
                implicitHeight: 26
                implicitWidth: menu.implicitWidth
                leftPadding: 26
                rightPadding: 14
                indicator: DSSymbol {
                    objectName: "pickerCheck"
                    x: 9
                    anchors.verticalCenter: parent.verticalCenter
                    visible: entry.modelData.raw === button.current
                    name: "checkmark"
                    size: 10
                    width: 10
                    height: 10
                    weight: "semibold"
                    color: DS.textPrimary
                }
                contentItem: Text {
                    text: entry.text
                    font: DS.font(12.5)
                    color: DS.textPrimary
                    verticalAlignment: Text.AlignVCenter
                }
                background: ContinuousRect {
                    x: 4
                    width: parent.width - 8
                    radius: 5
                    fillColor: entry.highlighted ? DS.accentSoft : "transparent"
                }
                onTriggered: button.picked(entry.modelData.raw)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
