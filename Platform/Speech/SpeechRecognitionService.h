#pragma once
// The on-device speech recogniser as the rest of the program sees it: which locales it can
// transcribe, model "installation", the audio format it wants, and the analysis of one audio
// file into final results, one per pause-delimited utterance.
//
// Implementations: PocketSphinxSpeechService (the real one) and fakes in tests. All methods are
// thread-safe; analyze() may run for many files at once on different threads.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Errors/Errors.h"
#include "Platform/Speech/SpeechAudioFile.h"
#include "Platform/Speech/SpeechAudioFormat.h"

namespace kelvara::platform {

/// A time range in seconds of the analysed file.
struct SpeechTimeRange {
  double start = 0;
  double end = 0;
  bool operator==(const SpeechTimeRange&) const = default;
};

/// One run of a result's text: a recognised word, or the text between words. Runs that are
/// words carry their audio time range and the recogniser's confidence in them (0 < c ≤ 1).
struct SpeechResultRun {
  std::string text;
  std::optional<SpeechTimeRange> audioTimeRange;
  std::optional<double> confidence;
  bool operator==(const SpeechResultRun&) const = default;
};

/// One recognition result. The concatenated texts of the runs make up `text`.
struct SpeechResult {
  bool isFinal = true;  ///< the real recogniser delivers only final results
  std::string text;     ///< UTF-8 plain text
  SpeechTimeRange range;
  std::vector<SpeechResultRun> runs;
  bool operator==(const SpeechResult&) const = default;
};

/// A pending model installation (there is one only when something would have to be installed).
class SpeechAssetInstallationRequest {
 public:
  virtual ~SpeechAssetInstallationRequest() = default;
  /// Installs the model; returns when done. Throws on failure.
  virtual void downloadAndInstall() = 0;
};

class SpeechRecognitionService {
 public:
  virtual ~SpeechRecognitionService() = default;

  /// The supported locale equivalent to the given identifier ("en_US"), or none.
  virtual std::optional<std::string> supportedLocale(std::string_view localeIdentifier) const = 0;
  /// Identifiers of the locales whose models are installed now.
  virtual std::vector<std::string> installedLocales() const = 0;
  /// What installing the locale's model would take: none when nothing has to be installed.
  /// Throws when the locale cannot be installed at all.
  virtual std::unique_ptr<SpeechAssetInstallationRequest> assetInstallationRequest(const std::string& locale) const = 0;
  /// Asks the system to keep the locale's model. The answer is advisory. May throw.
  virtual bool reserve(const std::string& locale) const = 0;
  /// The audio format the recogniser prefers for the locale, or none.
  virtual std::optional<SpeechAudioFormat> bestAvailableAudioFormat(const std::string& locale) const = 0;

  struct AnalysisCallbacks {
    /// Every result, in order, on the analysing thread.
    std::function<void(const SpeechResult&)> onResult;
    /// Seconds of audio consumed so far (rises monotonically), on the analysing thread. Optional.
    std::function<void(double)> onAudioConsumed;
  };

  /// Analyses the open file from its current position to its end in the locale (blocking).
  /// The file must be in the locale's preferred format. Checks the current task's cancellation
  /// (kelvara::checkCancellation) between chunks of audio and throws CancellationError; other
  /// failures throw SpeechRecognitionError or the file's SpeechAudioFileError.
  virtual void analyze(SpeechAudioFileReader& file, const std::string& locale, const AnalysisCallbacks& callbacks) const = 0;

  /// The program's recogniser: PocketSphinx over SpeechModelRegistry::systemDefault().
  static std::shared_ptr<const SpeechRecognitionService> systemDefault();
};

/// A recogniser failure, in the recogniser's own words (also its localized description).
class SpeechRecognitionError : public DescribedError {
 public:
  using DescribedError::DescribedError;
};

}  // namespace kelvara::platform
