import QtQuick
import QtQuick.Layouts
import Kelvara.DesignSystem

// A warning triangle and a message in the error red, wrapping rather than truncating.
RowLayout {
    id: row

    property string message

    spacing: 6

    DSSymbol {
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: 2
        name: "exclamationmark.triangle"
        size: 11
        color: DS.danger
    }
    Text {
        objectName: "errorMessage"
        Layout.fillWidth: true
        text: row.message
        font: DS.font(12)
        color: DS.danger
        wrapMode: Text.Wrap
    }
}
