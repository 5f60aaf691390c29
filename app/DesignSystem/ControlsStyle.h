#pragma once
// The Qt Quick Controls style of the application and its view tests.
//
// Qt would otherwise pick a style per desktop (Fusion on most Linux desktops, which loads
// QtQuick.Window and its own palette), so the same build looked and loaded differently from
// one machine to the next. The design system draws its own surfaces over the Basic style's
// controls; Basic is the style every screen is made and tested with.
//
// Call on the GUI thread after the QGuiApplication exists and before the first QML engine
// loads anything: a style is fixed once a control has been created.

namespace kelvara {

void applyControlsStyle();

}  // namespace kelvara
