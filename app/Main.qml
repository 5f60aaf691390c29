import QtQuick
import Kelvara.DesignSystem

// The main window. The shell and its screens fill it; until they exist it shows the wordmark.
Window {
    id: window
    objectName: "mainWindow"

    width: 1280
    height: 800
    minimumWidth: 880
    minimumHeight: 640
    visible: true
    title: qsTr("Kelvara")
    color: DS.bg1

    KelvaraWordmark {
        objectName: "placeholderWordmark"
        anchors.centerIn: parent
        fontSize: 34
    }
}
