#pragma once
// Stand-ins for the engines the passes call, for the rules real engines cannot be steered into
// (exact durations, scripted cloud answers, counted calls), and small media makers. Tests only.

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "MLEngine/MLEngineProviding.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/AudioReader.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

namespace fs = std::filesystem;

/// An ML engine whose three on-device operations are functions a test sets. Thread-safe as far
/// as the functions are.
class FakeMLEngine final : public MLEngineProviding {
 public:
  std::function<std::vector<TranscriptSegment>(const fs::path&, ContentLanguage, const SpeechTranscriberASR::ProgressHandler&)>
      onTranscribe;
  std::function<CandidateVisionAnalysis(const fs::path&, double, double)> onAnalyze;
  std::function<std::optional<ContentLanguage>(const fs::path&)> onDetect;
  std::shared_ptr<LLMServiceProviding> service;

  std::vector<TranscriptSegment> transcribe(const fs::path& audio, ContentLanguage language,
                                            const SpeechTranscriberASR::ProgressHandler& progress) const override {
    return onTranscribe(audio, language, progress);
  }
  CandidateVisionAnalysis analyzeCandidate(const fs::path& video, double start, double end) const override {
    if (!onAnalyze) return {};
    return onAnalyze(video, start, end);
  }
  std::optional<ContentLanguage> detectLanguage(const fs::path& audio) const override {
    if (!onDetect) return std::nullopt;
    return onDetect(audio);
  }
  std::shared_ptr<LLMServiceProviding> llmService() const override { return service; }
};

/// A cloud service whose curate answers are functions of the request, with every call recorded
/// and the scans in flight counted. The default answers are those of a well-behaved service.
class FakeLLMService final : public LLMServiceProviding {
 public:
  std::function<std::vector<ScanEnvelope>(const std::vector<CurateSegment>&)> onScan = [](const std::vector<CurateSegment>& s) {
    return std::vector<ScanEnvelope>{{0, static_cast<std::int64_t>(s.size()) - 1, "topic", "summary", 50}};
  };
  std::function<std::vector<RankedClipId>(const std::vector<ReduceCandidate>&, std::int64_t)> onReduce =
      [](const std::vector<ReduceCandidate>& c, std::int64_t keep) {
        std::vector<RankedClipId> out;
        for (std::size_t i = 0; i < c.size() && static_cast<std::int64_t>(i) < keep; ++i) out.push_back({c[i].clipId, static_cast<std::int64_t>(i)});
        return out;
      };
  /// Default: one clip per input, anchored on its first and last segment's whole text.
  std::function<std::vector<CurateClip>(const std::vector<TrimInputClip>&)> onTrim = [](const std::vector<TrimInputClip>& clips) {
    std::vector<CurateClip> out;
    for (const auto& c : clips) {
      out.push_back(CurateClip{c.clipId, c.envelopeSegRange.start, c.envelopeSegRange.end, c.segments.front().text,
                               c.segments.back().text, 3, IntegrityRisk::low, {}, c.topicTag});
    }
    return out;
  };
  std::function<std::vector<RankedClipId>(const std::vector<RankSummary>&)> onRank = [](const std::vector<RankSummary>& c) {
    std::vector<RankedClipId> out;
    for (std::size_t i = 0; i < c.size(); ++i) out.push_back({c[i].clipId, static_cast<std::int64_t>(i)});
    return out;
  };
  bool configured = true;

  // What was asked, in call order.
  struct Calls {
    std::vector<std::vector<CurateSegment>> scans;
    std::vector<std::pair<std::vector<ReduceCandidate>, std::int64_t>> reduces;
    std::vector<std::vector<TrimInputClip>> trims;
    std::vector<std::vector<RankSummary>> ranks;
    std::vector<std::optional<std::string>> enhancementIds;
    int maxScansInFlight = 0;
  };
  Calls calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>& segments, ContentLanguage, double, double,
                                 const std::optional<std::string>& enhancementId) override {
    {
      std::lock_guard lock(mutex_);
      calls_.scans.push_back(segments);
      calls_.enhancementIds.push_back(enhancementId);
      ++inFlight_;
      calls_.maxScansInFlight = std::max(calls_.maxScansInFlight, inFlight_);
    }
    struct Leave {
      FakeLLMService* self;
      ~Leave() {
        std::lock_guard lock(self->mutex_);
        --self->inFlight_;
      }
    } leave{this};
    return onScan(segments);
  }
  std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>& candidates, std::int64_t keepCount,
                                   const std::optional<std::string>& enhancementId) override {
    record([&](Calls& c) { c.reduces.emplace_back(candidates, keepCount); }, enhancementId);
    return onReduce(candidates, keepCount);
  }
  std::vector<CurateClip> trim(const std::vector<TrimInputClip>& clips, ContentLanguage, double,
                               const std::optional<std::string>& enhancementId) override {
    record([&](Calls& c) { c.trims.push_back(clips); }, enhancementId);
    return onTrim(clips);
  }
  std::vector<RankedClipId> rank(const std::vector<RankSummary>& candidates,
                                 const std::optional<std::string>& enhancementId) override {
    record([&](Calls& c) { c.ranks.push_back(candidates); }, enhancementId);
    return onRank(candidates);
  }
  std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>&, const std::optional<std::string>&) override {
    return {};
  }
  LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>&, const std::optional<std::string>&) override {
    return {};
  }
  std::int64_t quote(double) override { return 1; }
  void releaseJob(const std::string&) override {}
  bool isConfigured() const override { return configured; }

 private:
  template <class F>
  void record(F f, const std::optional<std::string>& enhancementId) {
    std::lock_guard lock(mutex_);
    f(calls_);
    calls_.enhancementIds.push_back(enhancementId);
  }
  mutable std::mutex mutex_;
  Calls calls_;
  int inFlight_ = 0;
};

/// A segment with one token per word, the words sharing the segment's time evenly.
inline TranscriptSegment segment(double start, double end, const std::string& text) {
  TranscriptSegment s;
  s.id = Uuid::random();
  s.startTime = start;
  s.endTime = end;
  s.text = text;
  s.confidence = 0.9;
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t b = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > b) words.push_back(text.substr(b, i - b));
  }
  const double step = words.empty() ? 0 : (end - start) / static_cast<double>(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    s.tokens.push_back({words[k], start + step * static_cast<double>(k), start + step * static_cast<double>(k + 1)});
  }
  return s;
}

/// A library video without a source file (the passes that do not open it).
inline LibraryVideo videoWithoutFile() {
  LibraryVideo v;
  v.id = VideoID::random();
  v.title = "test";
  v.resolution = VideoResolution{1920, 1080};
  return v;
}

/// A library video whose stored path is `file` (no bookmark).
inline LibraryVideo videoAt(const fs::path& file) {
  LibraryVideo v = videoWithoutFile();
  v.filePath = file.string();
  return v;
}

/// Mono AAC at 44.1 kHz: silence with a 1 kHz beep of `beepSeconds` at each of `beeps` seconds.
inline void writeBeeps(const fs::path& path, double seconds, const std::vector<double>& beeps, double beepSeconds = 0.2) {
  constexpr int rate = 44100;
  platform::AacFileWriter writer(path, {rate, 1, 64000});
  const auto total = static_cast<std::int64_t>(std::llround(seconds * rate));
  std::vector<std::int16_t> chunk;
  for (std::int64_t at = 0; at < total;) {
    const std::int64_t n = std::min<std::int64_t>(rate, total - at);
    chunk.assign(static_cast<std::size_t>(n), 0);
    for (double b : beeps) {
      const auto from = static_cast<std::int64_t>(std::llround(b * rate));
      const auto to = from + static_cast<std::int64_t>(std::llround(beepSeconds * rate));
      for (std::int64_t k = std::max(from, at); k < std::min(to, at + n); ++k) {
        chunk[static_cast<std::size_t>(k - at)] =
            static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(k - from) / rate));
      }
    }
    writer.append(chunk);
    at += n;
  }
  writer.finish();
}

/// Decoded length (frames at 44.1 kHz) and the start times of loud stretches (seconds).
struct DecodedBeeps {
  std::int64_t frames = 0;
  std::vector<double> onsets;
};
inline DecodedBeeps findBeeps(const fs::path& path) {
  DecodedBeeps out;
  bool loud = false;
  std::int64_t quietRun = 0;
  platform::decodeAudio(path, {.format = {44100, 1, platform::SampleFormat::s16}}, [&](const platform::AudioChunk& c) {
    const auto samples = c.s16();
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const bool isLoud = std::abs(static_cast<int>(samples[i])) > 3000;
      if (isLoud) {
        if (!loud) out.onsets.push_back(static_cast<double>(c.firstFrame + static_cast<std::int64_t>(i)) / 44100.0);
        loud = true;
        quietRun = 0;
      } else if (loud && ++quietRun > 441) {
        loud = false;
      }
    }
    out.frames = c.firstFrame + c.frameCount;
  });
  return out;
}

/// True when the error is CancellationError itself (not an engine's own "cancelled" error, which
/// the passes must translate).
inline bool isCancellationError(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

/// Entries of the temporary folder whose names start with "kelvara-".
inline std::vector<std::string> kelvaraTemporaryEntries() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    const auto name = e.path().filename().string();
    if (name.rfind("kelvara-", 0) == 0) out.push_back(name);
  }
  return out;
}

/// Media for TranscribePass with an exact duration and a cutter that writes a small marker file
/// naming the range (so no real audio is needed); each cut is recorded.
struct FakeMedia {
  double duration = 0;
  std::function<void(double, double)> onCut;
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::pair<double, double>>> cuts = std::make_shared<std::vector<std::pair<double, double>>>();

  TranscribePass::Media media() const {
    TranscribePass::Media m;
    m.loadDuration = [d = duration](const fs::path&) { return d; };
    m.exportRange = [*this](const fs::path&, const fs::path& destination, double start, double end) {
      {
        std::lock_guard lock(*mutex);
        cuts->emplace_back(start, end);
      }
      if (onCut) onCut(start, end);
      std::ofstream(destination) << start << " " << end;
    };
    return m;
  }
  std::vector<std::pair<double, double>> cutRanges() const {
    std::lock_guard lock(*mutex);
    return *cuts;
  }
};

}  // namespace kelvara::testing
