import QtQuick
import QtQuick.Controls.Basic as Basic
import Kelvara.DesignSystem

// The detail pane while what it shows is still being read: the router's page for a job being
// loaded, and the whole pane while the application's container is being built.
Item {
    objectName: "placeholder:Loading..."
    Column {
        anchors.centerIn: parent
        spacing: 10
        Basic.BusyIndicator {
            objectName: "loadingIndicator"
            anchors.horizontalCenter: parent.horizontalCenter
            running: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Loading...")
            color: DS.textSecondary
            font: DS.font(13)
        }
    }
}
