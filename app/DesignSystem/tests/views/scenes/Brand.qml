import QtQuick
import Kelvara.DesignSystem

Rectangle {
    color: DS.bg1

    KelvaraWordmark { objectName: "wordmark"; x: 20; y: 20; fontSize: 20 }
    KelvaraMark { objectName: "mark64"; x: 20; y: 80; size: 64 }
    KelvaraMark { objectName: "mark32"; x: 120; y: 80; size: 32 }
}
