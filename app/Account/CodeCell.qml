import QtQuick
import Kelvara.DesignSystem
import Kelvara.Account

// One cell of the verification code: shows its digit, hands every edit and the arrow and
// delete keys to the card's model, and takes the focus when the model moves it here.
Item {
    id: cell

    required property SignInCardModel model
    required property int index

    readonly property bool focused: field.activeFocus
    readonly property int look: model.cellState

    implicitHeight: 38
    enabled: model.cellsEnabled

    ContinuousRect {
        anchors.fill: parent
        radius: 6
        fillColor: cell.look === SignInCardModel.CellState.error ? Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.14)
                 : cell.look === SignInCardModel.CellState.success ? Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.14)
                 : Qt.rgba(0, 0, 0, 0.25)
        borderWidth: 1
        borderColor: cell.look === SignInCardModel.CellState.error ? Qt.rgba(248 / 255, 113 / 255, 113 / 255, 0.40)
                   : cell.look === SignInCardModel.CellState.success ? Qt.rgba(52 / 255, 211 / 255, 153 / 255, 0.45)
                   : cell.focused ? DS.accent : Qt.rgba(1, 1, 1, 0.10)
    }
    ContinuousRect {
        objectName: "codeCellRing"
        anchors.fill: parent
        radius: 6
        visible: cell.focused && cell.look === SignInCardModel.CellState.normal
        fillColor: "transparent"
        borderWidth: 3
        borderColor: Qt.rgba(20 / 255, 184 / 255, 166 / 255, 0.35)
    }

    TextInput {
        id: field
        objectName: "codeCellField" + cell.index
        anchors.fill: parent
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: qsTr("Digit %1 of %2").arg(cell.index + 1).arg(6)
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font: DS.monoFont(17, Font.DemiBold)
        color: DS.textPrimary
        selectByMouse: false
        text: cell.model.codeDigits[cell.index]

        onTextEdited: {
            cell.model.handleCellInput(text, cell.index)
            text = Qt.binding(function() { return cell.model.codeDigits[cell.index] })
        }
        onActiveFocusChanged: if (activeFocus) cell.model.focusedIndex = cell.index
        Keys.onLeftPressed: function(event) { event.accepted = true; cell.model.focusPrevious(cell.index) }
        Keys.onRightPressed: function(event) { event.accepted = true; cell.model.focusNext(cell.index) }
        Keys.onPressed: function(event) {
            if (event.key === Qt.Key_Backspace) {
                event.accepted = true
                cell.model.deleteBackward(cell.index)
            }
        }
    }

    Connections {
        target: cell.model
        function onFocusedIndexChanged() { if (cell.model.focusedIndex === cell.index) field.forceActiveFocus() }
        function onCodeDigitsChanged() { field.text = Qt.binding(function() { return cell.model.codeDigits[cell.index] }) }
    }
    Component.onCompleted: if (model.focusedIndex === index) field.forceActiveFocus()
}
