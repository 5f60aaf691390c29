import QtQuick
import Kelvara.DesignSystem

Rectangle {
    color: DS.bg1

    VerticalFrame {
        objectName: "vertical"
        x: 40; y: 20
        width: 270; height: 480
        palette: DS.placeholderPalette(5)
        seed: 11
        accent: DS.colorFromHex("#FFD60A")
    }
}
