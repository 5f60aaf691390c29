import QtQuick
import QtQuick.Templates as T

// A button drawn only by its label (the platform's plain style): as large as its content and
// padding, the whole of that area clickable.
T.Button {
    // Screen readers announce the label (Qt 6.4 controls do not take it from `text` themselves).
    Accessible.name: text
    hoverEnabled: true
    padding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    background: Item {}
}
