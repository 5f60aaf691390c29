#pragma once
// The VideoEngine category of the application log.
#if __has_include("SharedModels/KelvaraLog.h")
#include "SharedModels/KelvaraLog.h"
namespace kelvara {
inline const platform::Logger& videoEngineLog() { return KelvaraLog::videoEngine(); }
}  // namespace kelvara
#else
#include "Platform/Log/Log.h"
namespace kelvara {
// Until the shared log categories are in place.
inline const platform::Logger& videoEngineLog() {
  static const platform::Logger logger("com.kelvaraworks", "VideoEngine");
  return logger;
}
}  // namespace kelvara
#endif
