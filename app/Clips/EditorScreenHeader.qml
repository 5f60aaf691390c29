import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelvara.DesignSystem

// The head of each of the clip editor's screens: the back button (Escape anywhere in the
// window while `escapeEnabled`), the screen's title, its trailing control at the far edge, and
// the subtitle under them.
Rectangle {
    id: header

    property string backHelp: ""
    property string backAccessibility: ""
    property string subtitle: ""
    /// The title row's content and the trailing control, made anew when they change.
    property Component title: null
    property Component trailing: null
    /// Off while something modal is up over the editor, which then owns Escape.
    property bool escapeEnabled: true

    signal back()

    color: DS.bg2
    implicitHeight: column.implicitHeight + 14 + 12

    Column {
        id: column
        x: 20
        y: 14
        width: parent.width - 40
        spacing: 4

        Item {
            width: parent.width
            height: Math.max(backButton.height, titleSlot.height, trailingSlot.height)

            T.AbstractButton {
                id: backButton
                objectName: "editorBackButton"
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                leftPadding: 10
                rightPadding: 10
                implicitWidth: backLabel.implicitWidth + leftPadding + rightPadding
                hoverEnabled: true
                focusPolicy: Qt.NoFocus
                Accessible.role: Accessible.Button
                Accessible.name: header.backAccessibility
                C.ToolTip.visible: hovered && header.backHelp !== ""
                C.ToolTip.delay: 600
                C.ToolTip.text: header.backHelp

                readonly property color labelColor: hovered ? DS.textPrimary : DS.textSecondary
                background: ContinuousRect {
                    objectName: "editorBackFill"
                    radius: 7
                    fillColor: backButton.hovered ? DS.bg3 : DS.white04
                    Behavior on fillColor {
                        enabled: !DS.reduceMotion
                        ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing }
                    }
                }
                contentItem: Item {
                    implicitWidth: backLabel.implicitWidth
                    Row {
                        id: backLabel
                        anchors.centerIn: parent
                        spacing: 5
                        DSSymbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 11
                            height: 11
                            size: 11
                            weight: "bold"
                            name: "chevron.left"
                            color: backButton.labelColor
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Back")
                            font: DS.font(12.5, Font.Medium)
                            color: backButton.labelColor
                        }
                    }
                }
                onClicked: header.back()

                Shortcut {
                    sequences: [StandardKey.Cancel]
                    enabled: header.escapeEnabled && header.visible
                    onActivated: header.back()
                }
            }
            Loader {
                id: titleSlot
                anchors.left: backButton.right
                anchors.leftMargin: 12
                anchors.right: trailingSlot.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: header.title
            }
            Loader {
                id: trailingSlot
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: header.trailing
            }
        }
        Text {
            objectName: "editorSubtitle"
            width: parent.width
            text: header.subtitle
            textFormat: Text.PlainText
            font: DS.font(11.5)
            color: DS.textSecondary
            elide: Text.ElideRight
        }
    }
}
