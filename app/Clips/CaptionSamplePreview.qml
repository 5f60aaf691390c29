import QtQuick
import Kelvara.DesignSystem
import Kelvara.Clips

// The caption style popover's sample: one caption line in the given style, drawn by the render
// engine, centred on a grey gradient tile (0.42 → 0.24) with a faint white edge.
Item {
    id: sample

    property string style: "boldWord"
    property real fontScale: 1.0
    property string accentHex: "#FFD700"
    property string language: "english"

    readonly property alias glyph: glyph

    implicitWidth: glyph.implicitWidth + 20
    implicitHeight: glyph.implicitHeight + 28
    Accessible.role: Accessible.Graphic
    Accessible.name: CaptionStyleRules.sampleAccessibleName(style)

    ContinuousRect {
        objectName: "captionSampleTile"
        anchors.fill: parent
        radius: 8
        fillColor: Qt.rgba(0.42, 0.42, 0.42, 1)
        fillBottomColor: Qt.rgba(0.24, 0.24, 0.24, 1)
        borderColor: DS.white10
        borderWidth: 1
    }

    CaptionGlyphImage {
        id: glyph
        objectName: "captionSampleGlyph"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, sample.width - 20))
        height: implicitHeight
        style: sample.style
        fontScale: sample.fontScale
        accentHex: sample.accentHex
        language: sample.language
        displayScaleRatio: 0.4
        maxWidthPts: 230
        hasOverrideText: false
        hasHighlightWordOverride: false
    }
}
