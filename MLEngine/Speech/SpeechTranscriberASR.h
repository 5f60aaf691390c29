#pragma once
// On-device transcription of one audio file into timed transcript segments.
//
// transcribe() checks the file, makes sure the language's speech model is installed, converts
// the audio into the recogniser's preferred format when it is not already in it, then analyses
// it under a time limit of ⌊3 × duration + 60⌋ seconds measured on a clock that keeps counting
// while the computer is suspended. The analysis and the timer run as two child tasks; the first
// to finish decides the outcome and the other is cancelled and waited for before the call
// returns. Cancelling the calling task (Platform/Concurrency) cancels both and the call throws
// kelvara::CancellationError.
//
// Converted audio goes to a temporary file "asr-<UUID>.caf" (16-bit PCM in a Core Audio Format
// file) in the system temporary folder, created exclusively with mode 0600 and removed on every
// way out of transcribe(), including conversion failures and cancellation. The source file is
// never modified or removed. Audio that the recogniser can read directly and that already has
// its format (a 16 kHz mono 16-bit WAV or CAF file for US English) is analysed in place.
//
// Threads: every function blocks and may be called from any thread, several at once. The
// progress callback is called on the analysis thread (never the caller's), with fractions in
// 0…1 that rise by at least 0.01 between calls.
//
// Errors: ASRError (audioFileNotFound, recognizerUnavailable, audioFormatNegotiationFailed,
// noSpeechDetected, transcriptionTimedOut), and the underlying platform errors unchanged:
// platform::MediaError (a source that cannot be opened or decoded), platform::SpeechAudioFileError
// (temporary file), platform::SpeechRecognitionError (model installation, the recogniser).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Speech/SpeechRecognitionService.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

class SpeechTranscriberASR {
 public:
  /// Fraction done, 0…1.
  using ProgressHandler = std::function<void(double)>;

  /// Waits out the time limit; throws CancellationError when the waiting task is cancelled.
  /// The default sleeps on platform::ContinuousClock.
  using TimeLimitWait = std::function<void(std::chrono::seconds)>;

  /// Over the system's recogniser (PocketSphinx).
  SpeechTranscriberASR();
  /// Over another recogniser and, optionally, another way to wait out the time limit (tests).
  explicit SpeechTranscriberASR(std::shared_ptr<const platform::SpeechRecognitionService> service,
                                TimeLimitWait timeLimitWait = nullptr);

  /// The segments in the order the recogniser delivered them; never empty.
  std::vector<TranscriptSegment> transcribe(const std::filesystem::path& audioURL, ContentLanguage language,
                                            const ProgressHandler& progress = nullptr) const;

  /// Installs (here: checks) and reserves the language's model. Throws recognizerUnavailable or
  /// the speech service's installation error; a failed reservation is only logged.
  void ensureModelInstalled(ContentLanguage language) const;

  /// The recogniser's locale for the language, or recognizerUnavailable.
  std::string supportedLocale(ContentLanguage language) const;

  /// "en_US", "zh_CN", "zh_TW", "ja_JP", "ko_KR".
  static std::string_view localeIdentifier(ContentLanguage language);

  /// ⌊3 × durationSeconds + 60⌋; 60 for a duration that is not a finite, non-negative number.
  static std::int64_t timeLimitSeconds(double durationSeconds);

  /// The recogniser this transcriber uses.
  const std::shared_ptr<const platform::SpeechRecognitionService>& service() const { return service_; }

 private:
  /// ensureModelInstalled for a locale already looked up.
  void installModel(const std::string& locale, ContentLanguage language) const;
  std::filesystem::path convertForAnalysis(const std::filesystem::path& audioURL,
                                           const platform::SpeechAudioFormat& format) const;
  std::vector<TranscriptSegment> analyze(platform::SpeechAudioFileReader& file, const std::string& locale,
                                         double duration, const ProgressHandler& progress) const;

  std::shared_ptr<const platform::SpeechRecognitionService> service_;
  TimeLimitWait timeLimitWait_;
};

}  // namespace kelvara
