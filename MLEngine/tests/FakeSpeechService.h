#pragma once
// A scripted stand-in for the speech recogniser, for the rules that real recordings cannot pin
// down (time limits, probe decisions, result mapping). Thread-safe.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Speech/SpeechAudioFile.h"
#include "Platform/Speech/SpeechRecognitionService.h"

namespace kelvara::testing {

class FakeSpeechService final : public platform::SpeechRecognitionService {
 public:
  struct Script {
    std::vector<platform::SpeechResult> results;
    /// Thrown after the results are delivered, if set.
    std::function<void()> fail{};
    /// Blocks until cancelled (after delivering the results).
    bool hang = false;
    /// Runs on the analysing thread before any result is delivered.
    std::function<void()> beforeResults{};
  };

  std::map<std::string, Script> scripts;  ///< supported locales
  mutable std::set<std::string> installed;  ///< installed locales
  std::function<void()> installFailure;   ///< downloadAndInstall() throws this when set
  std::function<void()> reserveFailure;

  mutable std::mutex mutex;
  mutable std::vector<std::string> calls;  ///< "analyze en_US", "install zh_CN", "reserve en_US"
  mutable std::atomic<bool> analysisSawCancellation{false};

  std::vector<std::string> callLog() const {
    std::lock_guard lock(mutex);
    return calls;
  }

  std::optional<std::string> supportedLocale(std::string_view id) const override {
    if (scripts.count(std::string(id)) != 0) return std::string(id);
    return std::nullopt;
  }
  std::vector<std::string> installedLocales() const override {
    std::lock_guard lock(mutex);
    return {installed.begin(), installed.end()};
  }
  std::unique_ptr<platform::SpeechAssetInstallationRequest> assetInstallationRequest(const std::string& locale) const override {
    struct Request final : platform::SpeechAssetInstallationRequest {
      const FakeSpeechService* owner;
      std::string locale;
      void downloadAndInstall() override {
        {
          std::lock_guard lock(owner->mutex);
          owner->calls.push_back("install " + locale);
        }
        if (owner->installFailure) owner->installFailure();
        std::lock_guard lock(owner->mutex);
        owner->installed.insert(locale);
      }
    };
    auto r = std::make_unique<Request>();
    r->owner = this;
    r->locale = locale;
    return r;
  }
  bool reserve(const std::string& locale) const override {
    {
      std::lock_guard lock(mutex);
      calls.push_back("reserve " + locale);
    }
    if (reserveFailure) reserveFailure();
    return true;
  }
  std::optional<platform::SpeechAudioFormat> bestAvailableAudioFormat(const std::string& locale) const override {
    if (scripts.count(locale) == 0) return std::nullopt;
    return platform::SpeechAudioFormat{16000, 1, platform::SpeechSampleFormat::pcmInt16, true};
  }
  void analyze(platform::SpeechAudioFileReader&, const std::string& locale, const AnalysisCallbacks& callbacks) const override {
    {
      std::lock_guard lock(mutex);
      calls.push_back("analyze " + locale);
    }
    const Script& script = scripts.at(locale);
    if (script.beforeResults) script.beforeResults();
    for (const auto& r : script.results) callbacks.onResult(r);
    if (script.fail) script.fail();
    if (script.hang) {
      try {
        platform::sleepFor(std::chrono::hours(1));
      } catch (const CancellationError&) {
        analysisSawCancellation = true;
        throw;
      }
    }
  }
};

/// A final result whose runs are the words separated by single-space runs; word i spans
/// [start + i, start + i + 1) seconds with the given confidence.
inline platform::SpeechResult wordsResult(const std::vector<std::string>& words, double start,
                                          std::optional<double> confidence = 0.8) {
  platform::SpeechResult r;
  r.range = {start, start + static_cast<double>(words.size())};
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      r.runs.push_back({" ", std::nullopt, std::nullopt});
      r.text += ' ';
    }
    const double t = start + static_cast<double>(i);
    r.runs.push_back({words[i], platform::SpeechTimeRange{t, t + 1}, confidence});
    r.text += words[i];
  }
  return r;
}

/// A 16 kHz mono 16-bit CAF file of silence: the recogniser's own format, analysed in place.
inline std::filesystem::path writeSilence(const std::filesystem::path& path, double seconds) {
  platform::SpeechAudioFileWriter w(path, {16000, 1, platform::SpeechSampleFormat::pcmInt16, true});
  std::vector<std::int16_t> zeros(static_cast<std::size_t>(seconds * 16000), 0);
  w.write(zeros);
  w.finish();
  return path;
}

}  // namespace kelvara::testing
