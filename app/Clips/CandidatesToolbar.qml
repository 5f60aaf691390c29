import QtQuick
import Kelvara.DesignSystem
import Kelvara.Clips

// The row over one video's clips: filters and the delivery note, sort, the selection, then the
// grid/list toggle, the keyboard hint, Restyle and Re-analyze, and Export. It keeps nothing:
// it reads and writes the view model, and the re-runs and Export ask the application through
// the view model's notifications. Without a view model only the chips, the dividers and the
// hint are there.
Item {
    id: toolbar

    property QtObject viewModel: null
    readonly property bool hasModel: !!viewModel

    implicitHeight: 44
    height: 44

    component Divider: Item {
        property real sidePadding: 4
        width: 1 + 2 * sidePadding
        height: 20
        Rectangle { x: parent.sidePadding; width: 1; height: 20; color: DS.white06 }
    }

    // The leading controls give way to the trailing ones in a narrow window (cut, never under them).
    Item {
        objectName: "toolbarLeading"
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Math.max(0, trailing.x - 12 - x)
        clip: leading.width > width

        Row {
            id: leading
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            FilterChips {
                objectName: "filterChips"
                anchors.verticalCenter: parent.verticalCenter
                viewModel: toolbar.viewModel
            }
            Divider { anchors.verticalCenter: parent.verticalCenter }
            SortControl {
                objectName: "sortControl"
                anchors.verticalCenter: parent.verticalCenter
                visible: toolbar.hasModel
                viewModel: toolbar.viewModel
            }
            SelectionControl {
                objectName: "selectionControl"
                anchors.verticalCenter: parent.verticalCenter
                visible: toolbar.hasModel && toolbar.viewModel.selectedCount > 0
                viewModel: toolbar.viewModel
            }
        }
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        ViewModeToggle {
            objectName: "viewModeToggle"
            anchors.verticalCenter: parent.verticalCenter
            visible: toolbar.hasModel
            viewModel: toolbar.viewModel
        }
        Divider {
            anchors.verticalCenter: parent.verticalCenter
            sidePadding: 2
        }
        ShortcutsHintButton {
            objectName: "shortcutsHintButton"
            anchors.verticalCenter: parent.verticalCenter
        }
        RerunButton {
            objectName: "restyleButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: toolbar.hasModel && toolbar.viewModel.hasLibraryVideo
            title: qsTr("Restyle")
            symbol: "paintbrush"
            onClicked: toolbar.viewModel.postRestyle()
        }
        RerunButton {
            objectName: "reanalyzeButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: toolbar.hasModel && toolbar.viewModel.hasLibraryVideo
            title: qsTr("Re-analyze")
            symbol: "arrow.clockwise"
            onClicked: toolbar.viewModel.postReanalyze()
        }
        ExportButton {
            objectName: "exportButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: toolbar.hasModel
            viewModel: toolbar.viewModel
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: DS.white06
    }
}
