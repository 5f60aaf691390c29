import QtQuick
import QtQuick.Templates as T
import QtQuick.Controls as C
import Kelvara.DesignSystem
import Kelvara.Clips

// Grid or list: two segments on a sunken field; the current one raised and outlined.
ContinuousRect {
    id: modeToggle

    property QtObject viewModel: null

    width: 60
    height: 28
    radius: 6
    fillColor: DS.bg2

    Row {
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: [{ mode: "grid", symbol: "square.grid.2x2", label: "Grid" },
                    { mode: "list", symbol: "list.bullet", label: "List" }]
            delegate: T.AbstractButton {
                id: segment
                required property var modelData
                readonly property bool current: !!modeToggle.viewModel && modeToggle.viewModel.viewMode === modelData.mode
                objectName: "viewMode:" + modelData.mode
                width: 26
                height: 24
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.selected: current
                C.ToolTip.visible: hovered
                C.ToolTip.delay: 600
                C.ToolTip.text: modelData.label
                background: ContinuousRect {
                    radius: 4
                    fillColor: segment.current ? DS.bg4 : "transparent"
                    borderColor: segment.current ? DS.white16 : "transparent"
                    borderWidth: 1
                }
                contentItem: Item {
                    DSSymbol {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        size: 12
                        weight: segment.current ? "semibold" : "regular"
                        name: segment.modelData.symbol
                        color: segment.current ? DS.textPrimary : DS.textTertiary
                    }
                }
                onClicked: if (modeToggle.viewModel) modeToggle.viewModel.viewMode = modelData.mode
            }
        }
    }
}
