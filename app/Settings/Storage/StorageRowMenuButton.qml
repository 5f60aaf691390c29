import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Kelvara.DesignSystem

// A storage row's "…" menu: a borderless ellipsis-in-a-circle button at its natural size with
// the tooltip "Storage actions". Its entries: "Reveal in File Manager", then the row's one
// destructive entry (`destructiveText`).
T.AbstractButton {
    id: control
    Accessible.name: text

    property string destructiveText
    text: qsTr("Storage actions")
    signal revealChosen()
    signal destructiveChosen()

    implicitWidth: 15
    implicitHeight: 15
    hoverEnabled: true

    ToolTip.visible: hovered
    ToolTip.delay: 600
    ToolTip.text: control.text

    // The ellipsis.circle symbol: a thin ring with three dots.
    contentItem: Item {
        Rectangle {
            anchors.fill: parent
            anchors.margins: 0.75
            radius: width / 2
            color: "transparent"
            border.color: DS.textSecondary
            border.width: 1.2
        }
        Row {
            anchors.centerIn: parent
            spacing: 1.6
            Repeater {
                model: 3
                Rectangle { width: 2; height: 2; radius: 1; color: DS.textSecondary }
            }
        }
    }

    onClicked: menu.popup(control, control.width - menu.width, control.height + 4)

    component Entry: MenuItem {
        id: entry
        property color textColor: DS.textPrimary
        Accessible.name: text
        implicitHeight: 28
        contentItem: Text {
            leftPadding: 4
            text: entry.text
            font: DS.font(13)
            color: entry.textColor
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 5
            color: entry.highlighted ? DS.white10 : "transparent"
        }
    }

    Menu {
        id: menu
        objectName: "rowMenu"
        margins: 8
        padding: 4
        background: Rectangle {
            implicitWidth: 200
            radius: 8
            color: DS.bg3
            border.color: DS.white10
            border.width: 1
        }
        Entry {
            objectName: "revealEntry"
            text: qsTr("Reveal in File Manager")
            onTriggered: control.revealChosen()
        }
        Entry {
            objectName: "destructiveEntry"
            text: control.destructiveText
            textColor: DS.danger
            onTriggered: control.destructiveChosen()
        }
    }
}
