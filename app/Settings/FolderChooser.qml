import QtQuick
import QtQuick.Dialogs

// The folder chooser of the "Change" button: one folder, nothing preset. `chosen` comes only
// when the person accepts; `finished` after every outcome.
FolderDialog {
    id: dialog
    objectName: "folderChooser"

    signal chosen(url folder)
    signal finished()

    Component.onCompleted: open()
    onAccepted: {
        dialog.chosen(dialog.selectedFolder)
        dialog.finished()
    }
    onRejected: dialog.finished()
}
