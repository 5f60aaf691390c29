import QtQuick
import Kelvara.DesignSystem

Rectangle {
    color: DS.bg1

    ThumbFrame {
        objectName: "tile"
        x: 20; y: 20
        width: 320; height: 180
        palette: DS.placeholderPalette(1)
        seed: 42
        ratio: 16 / 9
        cornerRadius: 6
    }
    ThumbFrame {
        objectName: "portrait"
        x: 360; y: 20
        width: 90; height: 160
        palette: DS.placeholderPalette(2)
        seed: 5
        ratio: 9 / 16
        cornerRadius: 6
    }
    // The first tile's look, shown by a test.
    ThumbFrame {
        objectName: "twin"
        visible: false
        x: 20; y: 20
        width: 320; height: 180
        palette: DS.placeholderPalette(1)
        seed: 42
        ratio: 16 / 9
        cornerRadius: 6
    }
}
