#pragma once
// One logger per module, each with the module's name as its category, all under one log
// subsystem. Each is created on first use (safely from any thread) and shared afterwards;
// loggers are thread-safe.

#include <string>

#include "Platform/Log/Log.h"

namespace kelvara::KelvaraLog {

/// Fixed; not taken from the application's metadata.
inline constexpr const char* subsystem = "com.kelvaraworks";

const platform::Logger& sharedModels();  ///< domain model and database
const platform::Logger& videoEngine();   ///< import, audio extraction, face detection
const platform::Logger& mlEngine();      ///< speech, language probe, vision, cloud clients
const platform::Logger& pipelineKit();   ///< stores, batch queue, passes, orchestrator
const platform::Logger& renderEngine();
const platform::Logger& clientKit();
const platform::Logger& app();           ///< application code without a category of its own

/// A logger under the same subsystem with a category of its own, for application types that
/// log as themselves. Keep it (e.g. as a static); it
/// is cheap but not free to make.
platform::Logger makeLogger(std::string category);

}  // namespace kelvara::KelvaraLog
