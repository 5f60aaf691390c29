import QtQuick
import Kelvara.DesignSystem

// A small eyebrow label with an optional symbol (`icon`, a symbol name; empty for none). Shown
// verbatim in `color`; with `pill` it sits in a tinted capsule (fill 14 %, edge 21 % of `color`).
Item {
    id: root

    property string text
    property string icon: ""
    property bool pill: false
    property color color: DS.textSecondary

    implicitWidth: row.implicitWidth + 2 * body.horizontalPadding
    implicitHeight: body.fixedHeight > 0 ? body.fixedHeight : row.implicitHeight

    DSEyebrowBody { id: body; pill: root.pill; color: root.color }

    ContinuousRect {
        objectName: "eyebrowPill"
        anchors.fill: parent
        visible: root.pill
        capsule: true
        fillColor: body.fill
        borderColor: body.border
        borderWidth: 1
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: body.spacing

        DSSymbol {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.icon !== ""
            name: root.icon
            size: body.iconSize
            weight: body.iconWeight
            color: root.color
        }

        Text {
            objectName: "eyebrowText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font: body.font
            color: root.color
        }
    }
}
