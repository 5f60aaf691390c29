import QtQuick
import Kelvara.DesignSystem

// The "Filter library" field above the video list: a magnifying glass and a borderless text
// input on a dark well. `text` is the owner's; every keystroke is reported through textEdited.
// Return and the end of editing do nothing more.
Rectangle {
    id: field

    property string text: ""
    signal textEdited(string text)
    readonly property alias input: input

    implicitWidth: 160
    implicitHeight: 28
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.25)
    border.width: 1
    border.color: DS.white10

    DSSymbol {
        id: glass
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        size: 12
        name: "magnifyingglass"
        color: DS.white28
    }

    TextInput {
        id: input
        objectName: "searchInput"
        anchors.left: glass.right
        anchors.leftMargin: 6
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        text: field.text
        font: DS.font(12)
        color: DS.textPrimary
        selectionColor: DS.accentLine
        selectedTextColor: DS.textPrimary
        selectByMouse: true
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholder.text
        onTextEdited: field.textEdited(text)

        Text {
            id: placeholder
            objectName: "searchPlaceholder"
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: qsTr("Filter library")
            font: input.font
            color: DS.textTertiary
            elide: Text.ElideRight
        }
    }
}
