import QtQuick
import Kelvara.DesignSystem
import Kelvara.Settings

// The About window: titled "About Kelvara", exactly the view's size and not resizable, dark.
// The shell opens it on "showAbout" (show(), raise()).
Window {
    id: window
    objectName: "aboutWindow"

    title: qsTr("About Kelvara")
    flags: Qt.Dialog
    width: view.width
    height: view.height
    minimumWidth: view.width
    maximumWidth: view.width
    minimumHeight: view.height
    maximumHeight: view.height
    color: DS.bg2

    AboutView { id: view }
}
