#pragma once
// Waiting in a test for work that reports back through the GUI thread's event loop (queued
// deliveries from workers, timers): the loop runs while the test waits.

#include <QTest>
#include <functional>

namespace kelvara::testing {

/// Runs the event loop until `condition` holds or `timeoutMs` passed; whether it held. The bound
/// only keeps a broken test from hanging; passing tests never come near it.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
  return QTest::qWaitFor(condition, timeoutMs);
}

/// Lets queued deliveries run for `ms` milliseconds.
inline void spin(int ms) { QTest::qWait(ms); }

}  // namespace kelvara::testing
