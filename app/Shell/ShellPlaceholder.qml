import QtQuick
import Kelvara.DesignSystem

// A page that a later part of the application fills in: the pane's plain background and no
// words (a developer's page name in the window reads as an error). Its objectName names the
// page, so a test can see which one the shell routed to.
Item {
    id: root
    property string pageName: ""
    objectName: "placeholder:" + pageName

    Rectangle {
        anchors.fill: parent
        color: DS.bg1
    }
}
