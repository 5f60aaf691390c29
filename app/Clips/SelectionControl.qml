import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Clips

// While clips are selected: how many, "Select all" (unless everything shown already is) and
// "Clear".
Row {
    id: control

    property QtObject viewModel: null

    spacing: 10

    component TextButton: T.AbstractButton {
        id: textButton
        property color tint: DS.textSecondary
        Accessible.role: Accessible.Button
        Accessible.name: text
        hoverEnabled: true
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        contentItem: Text {
            id: label
            text: textButton.text
            font: DS.font(12, Font.Medium)
            color: textButton.tint
        }
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 5
        height: 20
        color: "transparent"
        Rectangle { x: 2; width: 1; height: 20; color: DS.white06 }
    }
    Text {
        objectName: "selectedCountText"
        anchors.verticalCenter: parent.verticalCenter
        text: control.viewModel ? CandidatesToolbarFormat.selectedText(control.viewModel.selectedCount) : ""
        font: DS.font(12, Font.Medium)
        color: DS.textSecondary
    }
    TextButton {
        objectName: "selectAllButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: !!control.viewModel && !control.viewModel.allShownSelected
        text: qsTr("Select all")
        onClicked: control.viewModel.selectAll()
    }
    TextButton {
        objectName: "clearSelectionButton"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Clear")
        tint: DS.textTertiary
        onClicked: if (control.viewModel) control.viewModel.clearSelection()
    }
}
