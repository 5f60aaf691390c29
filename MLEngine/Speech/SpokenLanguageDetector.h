#pragma once
// Guesses the spoken language of an audio file by transcribing it as English and then as
// Chinese and judging how much of each transcript is written in the script that language
// expects. It answers english, chinese, or none when no probe qualifies.
//
// A probe qualifies with at least SpokenLanguageHeuristics::minimumLetterCount non-whitespace
// characters and a script share of at least minimumScriptShare; a later probe replaces the
// earlier only with a strictly greater share. A probe that finds no speech gives nothing. A
// language without a recogniser on this computer (ASRError::recognizerUnavailable for that
// language) gives no evidence either way: its probe is skipped (and logged) and the answer comes
// from the languages that can be heard; where only English can be heard, clear English speech
// is detected as English.
// Any other probe error ends the detection with that error.
//
// Blocking; both probes run one after the other on the calling thread (each one runs its own
// analysis threads). Copyable value; thread-safe. The whole file is transcribed twice.

#include <filesystem>
#include <optional>

#include "MLEngine/Speech/SpeechTranscriberASR.h"

namespace kelvara {

class SpokenLanguageDetector {
 public:
  SpokenLanguageDetector() = default;
  explicit SpokenLanguageDetector(SpeechTranscriberASR transcriber) : transcriber_(std::move(transcriber)) {}

  std::optional<ContentLanguage> detectLanguage(const std::filesystem::path& audioURL) const;

 private:
  SpeechTranscriberASR transcriber_;
};

}  // namespace kelvara
