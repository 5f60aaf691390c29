#pragma once
// The ML engine module: on-device speech (ASRRouter, SpeechTranscriberASR), the spoken-language
// probe (SpokenLanguageDetector), per-clip vision analysis (VisionAnalyzerService), transcript
// locators and the cloud clients, reached by the pipeline through MLEngineProviding.

#include <string_view>

#include "Platform/Log/Log.h"

namespace kelvara::MLEngine {

inline constexpr std::string_view version = "0.1.0";

/// The module's own logger, under the application's log subsystem; made on first use, thread-safe.
const platform::Logger& logger();

}  // namespace kelvara::MLEngine
