import QtQuick
import Kelvara.DesignSystem
import Kelvara.Clips

// The filter chips (All, Edited) and, when the analysis delivered fewer clips than asked for,
// the delivery note. Without a view model the counts are 0, no chip is current and pressing one
// does nothing.
Row {
    id: chips

    property QtObject viewModel: null

    spacing: 6

    Repeater {
        model: CandidatesToolbarFormat.filterChips
        delegate: FilterChip {
            required property var modelData
            objectName: "filterChip:" + modelData.raw
            anchors.verticalCenter: parent.verticalCenter
            label: modelData.label
            count: chips.viewModel ? CandidatesToolbarFormat.chipCount(modelData.raw, chips.viewModel.candidateCount,
                                                                       chips.viewModel.editedCount) : 0
            isSelected: !!chips.viewModel && chips.viewModel.filter === modelData.raw
            dotColor: modelData.dot ? DS.accent : "transparent"
            onClicked: if (chips.viewModel) chips.viewModel.filter = modelData.raw
        }
    }
    DeliveryNoteBadge {
        objectName: "deliveryNoteBadge"
        anchors.verticalCenter: parent.verticalCenter
        visible: !!chips.viewModel && chips.viewModel.deliveryShortfallMessage !== ""
        note: chips.viewModel ? chips.viewModel.deliveryShortfallMessage : ""
    }
}
