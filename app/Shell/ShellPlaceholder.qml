import QtQuick
import Kelvara.DesignSystem

// A page that a later part of the application fills in: it names the page so a person (and a
// test) can see which one the shell routed to.
Item {
    id: root
    property string pageName: ""
    objectName: "placeholder:" + pageName

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }
    Text {
        anchors.centerIn: parent
        text: root.pageName
        color: DS.textSecondary
        font.pixelSize: 15
    }
}
