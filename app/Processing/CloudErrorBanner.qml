import QtQuick
import Kelvara.DesignSystem

// A cloud service's error during the run, in amber, across the full width it is given. It has
// no action: it goes when the screen stops showing it.
ContinuousRect {
    id: banner

    property string message

    implicitHeight: Math.max(icon.height, messageText.implicitHeight) + 24
    radius: 8
    fillColor: DS.warningSoft
    borderColor: Qt.rgba(DS.warning.r, DS.warning.g, DS.warning.b, 0.28)
    borderWidth: 1

    DSSymbol {
        id: icon
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "exclamationmark.cloud.fill"
        size: 15
        width: 15
        height: 15
        color: DS.warning
    }
    Text {
        id: messageText
        objectName: "cloudErrorMessage"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: banner.message
        wrapMode: Text.Wrap
        font: DS.font(12)
        color: DS.warning
    }
}
