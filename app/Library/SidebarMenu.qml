import QtQuick
import QtQuick.Controls
import Kelvara.DesignSystem

// A row's context menu, the same for every video: "Re-analyze…", "Restyle…", a separator and the
// destructive "Delete". `videoId` is the row it was opened for.
Menu {
    id: menu
    objectName: "sidebarMenu"

    property string videoId: ""
    signal reanalyzeChosen(string videoId)
    signal restyleChosen(string videoId)
    signal deleteChosen(string videoId)

    margins: 8
    padding: 4
    background: ContinuousRect {
        implicitWidth: 180
        radius: 8
        fillColor: DS.bg3
        borderColor: DS.white10
        borderWidth: 1
        shadowColor: Qt.rgba(0, 0, 0, 0.4)
        shadowRadius: 12
        shadowOffsetY: 4
    }

    component Entry: MenuItem {
        id: entry
        property string symbol: ""
        property color textColor: DS.textPrimary
        Accessible.name: text
        implicitHeight: 28
        implicitWidth: 172
        contentItem: Row {
            leftPadding: 4
            spacing: 8
            DSSymbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                size: 13
                name: entry.symbol
                color: entry.textColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                font: DS.font(13)
                color: entry.textColor
            }
        }
        background: ContinuousRect {
            radius: 5
            fillColor: entry.highlighted ? DS.white10 : "transparent"
        }
    }

    Entry {
        objectName: "menuReanalyze"
        text: qsTr("Re-analyze\u2026")
        symbol: "arrow.clockwise"
        onTriggered: menu.reanalyzeChosen(menu.videoId)
    }
    Entry {
        objectName: "menuRestyle"
        text: qsTr("Restyle\u2026")
        symbol: "paintbrush"
        onTriggered: menu.restyleChosen(menu.videoId)
    }
    MenuSeparator {
        contentItem: Rectangle {
            implicitHeight: 1
            color: DS.white10
        }
    }
    Entry {
        objectName: "menuDelete"
        text: qsTr("Delete")
        symbol: "trash"
        textColor: DS.danger
        onTriggered: menu.deleteChosen(menu.videoId)
    }
}
