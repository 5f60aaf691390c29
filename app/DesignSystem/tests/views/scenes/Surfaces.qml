import QtQuick
import Kelvara.DesignSystem

Rectangle {
    color: DS.bg1

    ElevatedCard {
        objectName: "card"
        x: 30; y: 30
        radius: 14
        contentItem: Item { implicitWidth: 160; implicitHeight: 100 }
    }
    ElevatedCard {
        objectName: "shadowCard"
        x: 230; y: 30
        radius: 14
        shadow: DS.shadowMedium
        contentItem: Item { implicitWidth: 160; implicitHeight: 100 }
    }
    InsetWell {
        objectName: "wellLarge"
        x: 30; y: 170
        radius: 20
        contentItem: Rectangle { objectName: "wellLargeContent"; implicitWidth: 140; implicitHeight: 80; color: "white" }
    }
    InsetWell {
        objectName: "wellSmall"
        x: 230; y: 170
        radius: 6
        contentItem: Rectangle { objectName: "wellSmallContent"; implicitWidth: 140; implicitHeight: 80; color: "white" }
    }
    DSEyebrow { objectName: "eyebrowPill"; x: 30; y: 300; text: "New"; pill: true; color: DS.warning }
    DSEyebrow { objectName: "eyebrowPlain"; x: 130; y: 300; text: "Best moment"; color: DS.success }
    DSEyebrow { objectName: "eyebrowIcon"; x: 260; y: 300; text: "Best moment"; icon: "checkmark"; color: DS.success }
    CapsSectionLabel { objectName: "section"; x: 30; y: 340; text: "Library" }
}
