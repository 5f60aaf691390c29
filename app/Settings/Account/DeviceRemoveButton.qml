import QtQuick
import QtQuick.Templates as T
import Kelvara.DesignSystem
import Kelvara.Settings

// The Remove button of a device other than this computer: red with a faint tint under the
// pointer (hover ease), a spinner and no clicks while its removal runs. No confirmation.
T.Button {
    id: control
    Accessible.name: text
    property bool isRemoving: false

    enabled: !isRemoving
    text: qsTr("Remove")
    hoverEnabled: true
    implicitHeight: 24
    implicitWidth: label.implicitWidth + 24
    padding: 0

    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 4
            AccountSpinner { visible: control.isRemoving; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "removeText"
                text: control.text
                font: DS.font(11.5, Font.Medium)
                color: control.hovered ? DS.danger : DS.textSecondary
                Behavior on color { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: ContinuousRect {
        objectName: "removeSurface"
        radius: 6
        fillColor: control.hovered ? Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.07) : "transparent"
        borderColor: control.hovered ? Qt.rgba(DS.danger.r, DS.danger.g, DS.danger.b, 0.5) : DS.white10
        borderWidth: 1
        Behavior on fillColor { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
        Behavior on borderColor { ColorAnimation { duration: DS.hoverDuration; easing: DS.hoverEasing } }
    }
}
