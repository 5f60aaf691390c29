import QtQuick
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// The clip list's main action: export the selected clips, or all of them with no selection.
// Disabled (and faded) with nothing to export; the count shows only in the help text.
AccentCTAButton {
    id: button

    property QtObject viewModel: null
    readonly property int exportCount: viewModel ? viewModel.exportCount : 0
    readonly property string helpText: viewModel ? CandidatesToolbarFormat.exportHelp(viewModel.selectedCount, exportCount) : ""

    text: qsTr("Export")
    enabled: CandidatesToolbarFormat.exportEnabled(exportCount)
    opacity: enabled ? 1 : 0.4
    leftPadding: 14
    rightPadding: 14
    topPadding: 0
    bottomPadding: 0
    implicitHeight: 30
    C.ToolTip.visible: hovered
    C.ToolTip.delay: 600
    C.ToolTip.text: helpText

    contentItem: Row {
        spacing: 7
        DSSymbol {
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            size: 12
            weight: "semibold"
            name: "square.and.arrow.up"
            color: DS.onAccent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: DS.font(13, Font.DemiBold)
            color: DS.onAccent
        }
    }
    onClicked: if (viewModel) viewModel.postExport()
}
