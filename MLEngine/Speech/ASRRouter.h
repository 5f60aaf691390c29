#pragma once
// The speech entry the ML engine facade holds: logs the language and hands every request to
// the one on-device transcriber. Copyable value; thread-safe; blocking.

#include <filesystem>
#include <vector>

#include "MLEngine/Speech/SpeechTranscriberASR.h"

namespace kelvara {

class ASRRouter {
 public:
  ASRRouter() = default;
  explicit ASRRouter(SpeechTranscriberASR transcriber) : transcriber_(std::move(transcriber)) {}

  /// Logs the language, then SpeechTranscriberASR::transcribe with the same arguments; its result
  /// and errors unchanged.
  std::vector<TranscriptSegment> transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                            const SpeechTranscriberASR::ProgressHandler& progress = nullptr) const;

  const SpeechTranscriberASR& transcriber() const { return transcriber_; }

 private:
  SpeechTranscriberASR transcriber_;
};

}  // namespace kelvara
