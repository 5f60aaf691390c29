import QtQuick
import Kelvara.DesignSystem

// The brand mark beside the product name, every measure derived from the type size `fontSize`.
Row {
    id: root

    property real fontSize: 20

    spacing: name.spacing

    KelvaraMark {
        objectName: "wordmarkMark"
        anchors.verticalCenter: parent.verticalCenter
        size: name.markSize
    }

    KelvaraWordmarkName {
        id: name
        objectName: "wordmarkName"
        anchors.verticalCenter: parent.verticalCenter
        fontSize: root.fontSize
        firstRun: qsTr("Kel")
        secondRun: qsTr("vara")
    }
}
