import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// "Sort" and a menu of the three orders; the current one carries a checkmark. Choosing the
// current order again changes nothing.
Row {
    id: control

    property QtObject viewModel: null
    readonly property alias menu: menu

    spacing: 6

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Sort")
        font: DS.font(11.5)
        color: DS.textTertiary
    }
    T.AbstractButton {
        id: button
        objectName: "sortButton"
        anchors.verticalCenter: parent.verticalCenter
        width: 150
        height: 26
        hoverEnabled: true
        readonly property string currentName: control.viewModel ? CandidatesToolbarFormat.sortName(control.viewModel.sortOrder) : ""
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: qsTr("Sort") + ": " + currentName
        background: ContinuousRect {
            radius: 6
            fillColor: DS.bg3
            borderColor: DS.white10
            borderWidth: 1
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 4
                Text {
                    objectName: "sortButtonLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.currentName
                    font: DS.font(12)
                    color: DS.textPrimary
                }
                DSSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    size: 9
                    weight: "semibold"
                    name: "chevron.up.chevron.down"
                    color: DS.textTertiary
                }
            }
        }
        onClicked: menu.open()

        T.Menu {
            id: menu
            objectName: "sortMenu"
            y: button.height + 4
            topPadding: 4
            bottomPadding: 4
            implicitWidth: 190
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
                model: CandidatesToolbarFormat.sortItems
                delegate: T.MenuItem {
                    id: entry
                    required property var modelData
                    readonly property bool current: !!control.viewModel && control.viewModel.sortOrder === modelData.raw
                    objectName: "sortItem:" + modelData.raw
                    text: modelData.name
                    Accessible.name: text
                    implicitHeight: 26
                    implicitWidth: menu.implicitWidth
                    leftPadding: 26
                    rightPadding: 14
                    indicator: DSSymbol {
                        objectName: "sortItemCheck"
                        x: 9
                        anchors.verticalCenter: parent.verticalCenter
                        visible: entry.current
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
                    onTriggered: if (control.viewModel) control.viewModel.sortOrder = entry.modelData.raw
                }
                onObjectAdded: (index, object) => menu.insertItem(index, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
