import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The About window's content, fixed at 380 × 300: the wordmark, what the application does, the
// version line and the link to the maker's web site (opens in the default browser).
Rectangle {
    id: root
    objectName: "aboutView"

    readonly property alias model: about

    implicitWidth: 380
    implicitHeight: 300
    width: 380
    height: 300
    color: DS.bg2

    AboutModel { id: about }

    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 20

        KelvaraWordmark {
            objectName: "aboutWordmark"
            anchors.horizontalCenter: parent.horizontalCenter
            fontSize: 40
        }
        Text {
            objectName: "aboutDescription"
            width: parent.width
            text: qsTr("AI-powered short-form cuts from your long videos.")
            font: DS.font(13)
            color: DS.textTertiary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "aboutVersion"
            width: parent.width
            text: about.versionLine
            font: DS.monoFont(12)
            color: DS.textTertiary
            horizontalAlignment: Text.AlignHCenter
        }
        T.AbstractButton {
            id: link
            objectName: "aboutLink"
            Accessible.name: text
            text: about.websiteLabel
            anchors.horizontalCenter: parent.horizontalCenter
            hoverEnabled: true
            implicitWidth: contentItem.implicitWidth
            implicitHeight: contentItem.implicitHeight
            contentItem: Text {
                text: link.text
                font.family: DS.uiFamily
                font.pixelSize: 12
                font.weight: Font.Medium
                font.underline: link.hovered || link.visualFocus
                color: DS.accent
            }
            onClicked: about.openWebsite()
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }
}
