// main() of every view and design-system test executable: a QGuiApplication on the requested
// backend (offscreen software, or OpenGL on a private Xvfb), the application's fonts and worker
// threads, as the program's main has them, then the tests on the GUI thread.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <optional>

#include "app/DesignSystem/ControlsStyle.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/DesignSystem/FontCatalog.h"
#include "tests/support/qt/ViewHarness.h"
#include "tests/support/qt/XvfbServer.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  std::optional<kelvara::testing::XvfbServer> xvfb;
  if (kelvara::testing::viewBackend() == kelvara::testing::ViewBackend::gl) {
    xvfb.emplace();
    ::setenv("DISPLAY", xvfb->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QSG_RHI_BACKEND", "opengl", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::unsetenv("QT_QUICK_BACKEND");
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QUICK_BACKEND", "software", 1);
  }
  // Keep the desktop's accessibility and input settings out of the tests.
  ::setenv("KELVARA_REDUCE_MOTION", "0", 0);
  // The media backend the program pins (app/main.cpp).
  ::setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
  ::unsetenv("QT_SCALE_FACTOR");
  ::setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);

  int result = 0;
  {
    QGuiApplication app(argc, argv);
    kelvara::AppWorkers workers;
    kelvara::applyControlsStyle();
    kelvara::FontCatalog::load(QLocale(QLocale::English, QLocale::UnitedStates));
    result = RUN_ALL_TESTS();
  }
  return result;
}
