#pragma once
// A private X server (Xvfb) for one test process, so GL view tests need no display of their own
// and never share one with another test. The server never outlives the thread that made it: it
// is stopped by the destructor, and killed by the kernel when that thread ends any other way
// (abort(), a sanitizer's exit, a signal). Make it on a thread that lives as long as it is
// needed (the main thread). Tests only.

#include <string>
#include <sys/types.h>

namespace kelvara::testing {

class XvfbServer {
 public:
  /// Starts `Xvfb -displayfd` with one 1920 × 1200 × 24 screen and waits until it accepts
  /// connections (it announces its display number then). Throws std::runtime_error when Xvfb
  /// cannot be started.
  XvfbServer();
  /// Stops the server and waits for it.
  ~XvfbServer();

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  /// ":N", for DISPLAY.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kelvara::testing
