#pragma once
// What the window benchmarks share: OpenGL on a private Xvfb (llvmpipe), a scratch folder that
// holds the run's data and settings, and waiting with the event loop turning. Benchmarks only.

#include <QTest>
#include <QTimer>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/qt/XvfbServer.h"

namespace kelvara::bench {

/// A private session bus and keyring, as the tests have: the first call re-runs the program
/// under scripts/with-test-session (and does not return); inside it, returns true. False when
/// the wrapper cannot be started.
inline bool runInTestSession(int argc, char** argv) {
  if (std::getenv("KELVARA_BENCH_SESSION") != nullptr) return true;
  ::setenv("KELVARA_BENCH_SESSION", "1", 1);
  const std::string wrapper = std::string(KELVARA_SOURCE_DIR) + "/scripts/with-test-session";
  std::vector<char*> args{const_cast<char*>(wrapper.c_str())};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(wrapper.c_str(), args.data());
  return false;
}

/// A private X display with software OpenGL, and XDG data and config folders in a scratch
/// folder of its own (named after `name`), removed when it ends.
///
/// The software renderer compiles a shader for each new kind of drawing the first time a window
/// shows it and keeps it in its cache under the user's cache folder, so a desktop pays for it
/// once. The session the benchmarks run in has a fresh cache folder; the renderer's cache stays
/// in the build folder instead (MESA_SHADER_CACHE_DIR, unless set), so the first run of a build
/// measures a first start and later runs every later start. The run prints which it was.
class WindowBenchEnvironment {
 public:
  explicit WindowBenchEnvironment(const std::string& name) {
    ::setenv("DISPLAY", xvfb_.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QSG_RHI_BACKEND", "opengl", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("KELVARA_REDUCE_MOTION", "0", 0);
    ::setenv("MESA_SHADER_CACHE_DIR", KELVARA_BENCH_SHADER_CACHE_DIR, 0);
    {
      std::error_code ignored;
      const std::filesystem::path cache = std::getenv("MESA_SHADER_CACHE_DIR");
      const bool warm = std::filesystem::exists(cache, ignored) && !std::filesystem::is_empty(cache, ignored);
      std::printf("software renderer's shader cache: %s (%s)\n", warm ? "warm, as at a later start" : "empty, as at a first start",
                  cache.c_str());
    }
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

// The longest wait between two turns of the GUI thread's event loop, as seen by a 5 ms timer.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_ > longest_) {
        longest_ = now - last_;
        longestStart_ = last_;
      }
      last_ = now;
      ++beats_;
    });
  }
  void start() {
    longest_ = {};
    beats_ = 0;
    marks_.clear();
    started_ = last_ = longestStart_ = std::chrono::steady_clock::now();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  double longestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }
  long beats() const { return beats_; }
  /// Seconds from start() to where the longest gap began.
  double longestAtSeconds() const { return std::chrono::duration<double>(longestStart_ - started_).count(); }
  /// Names a moment (a page shown, a step begun), to tell what the longest gap followed.
  void mark(std::string name) { marks_.push_back({std::chrono::steady_clock::now(), std::move(name)}); }
  /// "after <mark> (+N ms)" for the last mark at or before the longest gap began, "" without one.
  std::string longestAfter() const {
    const Mark* before = nullptr;
    for (const Mark& m : marks_) {
      if (m.at <= longestStart_) before = &m;
    }
    if (!before) return {};
    const double ms = std::chrono::duration<double, std::milli>(longestStart_ - before->at).count();
    return "after " + before->name + " (+" + std::to_string(static_cast<long>(ms)) + " ms)";
  }

 private:
  struct Mark {
    std::chrono::steady_clock::time_point at;
    std::string name;
  };
  QTimer timer_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::time_point longestStart_;
  std::chrono::steady_clock::duration longest_{};
  long beats_ = 0;
  std::vector<Mark> marks_;
};

}  // namespace kelvara::bench
