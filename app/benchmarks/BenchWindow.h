#pragma once
// What the window benchmarks share: OpenGL on a private Xvfb (llvmpipe), a scratch folder that
// holds the run's data and settings, and waiting with the event loop turning. Benchmarks only.

#include <QTest>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/qt/XvfbServer.h"

namespace kelvara::bench {

/// A private X display with software OpenGL, and XDG data and config folders in a scratch
/// folder of its own (named after `name`), removed when it ends.
class WindowBenchEnvironment {
 public:
  explicit WindowBenchEnvironment(const std::string& name) {
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QSG_RHI_BACKEND", "opengl", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("KELVARA_REDUCE_MOTION", "0", 0);
    std::string pattern = "/tmp/kelvara-" + name + "-XXXXXX";
    scratch_ = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", (scratch_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
    std::filesystem::create_directories(scratch_ / "data");
    std::filesystem::create_directories(scratch_ / "config");
  }
  ~WindowBenchEnvironment() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  WindowBenchEnvironment(const WindowBenchEnvironment&) = delete;
  WindowBenchEnvironment& operator=(const WindowBenchEnvironment&) = delete;

  const std::filesystem::path& scratch() const { return scratch_; }

 private:
  testing::XvfbServer xvfb_;
  std::filesystem::path scratch_;
};

/// Turns the event loop until `done`, at most `seconds`.
inline bool waitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QTest::qWait(2);
  }
  return true;
}

}  // namespace kelvara::bench
