import QtQuick
import Kelvara.DesignSystem
import Kelvara.Settings

// The account screens' warning line: the filled warning triangle and the message, both in the
// danger red; the message wraps, never truncates.
Row {
    id: line
    property string message
    property real fontSize: 12
    spacing: 6

    AccountGlyph {
        objectName: "errorGlyph"
        name: "exclamationmark.triangle.fill"
        color: DS.danger
        width: 11; height: 11
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        objectName: "errorText"
        text: line.message
        color: DS.danger
        font: DS.font(line.fontSize)
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, Math.max(40, (line.parent ? line.parent.width : 400) - 17))
        anchors.verticalCenter: parent.verticalCenter
    }
}
