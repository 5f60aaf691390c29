import QtQuick
import Kelvara.DesignSystem

// A read-only line of the output card: one line of text on a dark rounded field, 30 high.
ContinuousRect {
    id: field

    property string text: ""
    property bool mono: false
    property int elide: Text.ElideRight

    implicitHeight: 30
    radius: 6
    fillColor: Qt.rgba(0, 0, 0, 0.25)
    borderColor: DS.white10
    borderWidth: 1
    clip: true

    Text {
        objectName: "fieldText"
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        verticalAlignment: Text.AlignVCenter
        text: field.text
        elide: field.elide
        maximumLineCount: 1
        font: field.mono ? DS.monoFont(12) : DS.font(12)
        color: DS.textPrimary
    }
}
