#pragma once
// One logger per module, all under the log subsystem "com.kelvaraworks". Each is created on
// first use (safely from any thread) and shared afterwards; loggers are thread-safe.

#include <string>

#include "Platform/Log/Log.h"

namespace kelvara::KelvaraLog {

/// Fixed; not taken from the application's metadata.
inline constexpr const char* subsystem = "com.kelvaraworks";

const platform::Logger& sharedModels();  ///< "SharedModels": domain model and database
const platform::Logger& videoEngine();   ///< "VideoEngine": import, audio extraction, face detection
const platform::Logger& mlEngine();      ///< "MLEngine": speech, language probe, vision, cloud clients
const platform::Logger& pipelineKit();   ///< "PipelineKit": stores, batch queue, passes, orchestrator
const platform::Logger& renderEngine();  ///< "RenderEngine"
const platform::Logger& clientKit();     ///< "ClientKit"
const platform::Logger& app();           ///< "App": application code without a category of its own

/// A logger under the same subsystem with a category of its own, for application types that
/// log as themselves ("AppContainer", "LibraryViewModel", …). Keep it (e.g. as a static); it
/// is cheap but not free to make.
platform::Logger makeLogger(std::string category);

}  // namespace kelvara::KelvaraLog
