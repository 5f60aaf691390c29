#pragma once
// "Run this on that thread": the one hook through which work is handed to a thread the caller
// chooses. Qt-free; the GUI passes an executor that posts the job to its event loop, and the
// worker pool offers one of its own (WorkerPool::executor()).
//
// Contract for an Executor
// - It runs every job it is given exactly once, later (never inside the call that hands it over:
//   the caller may hold locks), on the thread or threads of its choosing; it must not throw.
// - Jobs handed over from one thread are best run in that order; SerialQueue does not rely on it
//   (it hands over one job at a time).
// - An executor that has shut down may destroy jobs without running them; work queued behind
//   them (SerialQueue, stream deliveries) then never runs.

#include <functional>

namespace kelvara::platform {

/// A unit of work handed to an executor. Must not throw.
using Job = std::function<void()>;

/// Hands a job to a thread of its choosing (see the header comment).
using Executor = std::function<void(Job)>;

}  // namespace kelvara::platform
