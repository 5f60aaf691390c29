import QtQuick

// Wrapping body text with extra space between its lines, never truncated.
Text {
    id: body
    property real extraSpacing: 0
    wrapMode: Text.Wrap
    lineHeightMode: Text.FixedHeight
    lineHeight: metrics.height + extraSpacing
    FontMetrics { id: metrics; font: body.font }
}
