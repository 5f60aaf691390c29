#pragma once
// Work that must not run on the GUI thread (database writes, file removal, waiting for a run to
// stop), with its result handed back to the GUI thread.
//
// Contract
// - runInBackground(work, deliver) returns at once. `work` runs on a thread of its own (it may
//   block for as long as it needs: nothing waits for that thread, so shutdown never does), then
//   `deliver` runs on the GUI thread through the application object's event loop. Neither runs
//   inside the call.
// - `work` must not throw: it catches its own errors and leaves them where `deliver` reads them.
//   `deliver` is dropped when the application object is gone by then; it guards its own
//   receivers (QPointer), which may have been destroyed in the meantime.

#include <functional>

namespace kelvara {

void runInBackground(std::function<void()> work, std::function<void()> deliver);

/// Runs `fn` on the GUI thread later (never inside this call); dropped with the application.
void deliverOnGuiThread(std::function<void()> fn);

}  // namespace kelvara
