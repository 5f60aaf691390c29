#pragma once
// A PipelineOrchestrator over real parts where they can be steered and scripted peers where
// they cannot: a real SQLite file, the real video engine on a small fixture video (Ingest), the
// real passes, a scripted speech engine and vision analysis (FakeMLEngine), a scripted cloud
// service (ScriptedService) and a renderer that writes small real files (SmallClipRenderer).
// Holds stop a run at a chosen event on the run's own thread (through the orchestrator's event
// observer), so a test can pause, cancel or re-admit while a pass is running. Tests only.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/Storage/JobStore.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "PipelineKit/tests/SmallClipRenderer.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Database/PipelineJobRecord.h"
#include "VideoEngine/VideoEngine.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

/// A cloud service whose curate calls go to a FakeLLMService and whose hooks, punctuation,
/// quote and release are scripted and recorded. Thread-safe.
class ScriptedService final : public LLMServiceProviding {
 public:
  std::shared_ptr<FakeLLMService> curate = std::make_shared<FakeLLMService>();
  /// Default: 3 credits.
  std::function<std::int64_t(double)> onQuote = [](double) { return std::int64_t{3}; };
  /// Default: one hook per clip, "Hook <n>" with n counting the clips asked for, no cold open.
  std::function<std::vector<LLMHookResult>(const std::vector<LLMHookInput>&)> onHooks;
  bool configured = true;

  std::vector<std::string> releases() const {
    std::lock_guard lock(mutex_);
    return releases_;
  }
  std::vector<double> quotes() const {
    std::lock_guard lock(mutex_);
    return quotes_;
  }
  int hookRequests() const {
    std::lock_guard lock(mutex_);
    return hookRequests_;
  }

  std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>& s, ContentLanguage l, double d, double m,
                                 const std::optional<std::string>& id) override {
    return curate->scan(s, l, d, m, id);
  }
  std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>& c, std::int64_t k,
                                   const std::optional<std::string>& id) override {
    return curate->reduce(c, k, id);
  }
  std::vector<CurateClip> trim(const std::vector<TrimInputClip>& c, ContentLanguage l, double m,
                               const std::optional<std::string>& id) override {
    return curate->trim(c, l, m, id);
  }
  std::vector<RankedClipId> rank(const std::vector<RankSummary>& c, const std::optional<std::string>& id) override {
    return curate->rank(c, id);
  }
  std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>& inputs, const std::optional<std::string>&) override {
    int first = 0;
    {
      std::lock_guard lock(mutex_);
      first = hookClips_;
      hookClips_ += static_cast<int>(inputs.size());
      ++hookRequests_;
    }
    if (onHooks) return onHooks(inputs);
    std::vector<LLMHookResult> out;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      out.push_back(LLMHookResult{inputs[i].clipId, {Tagline{"Hook " + std::to_string(first + static_cast<int>(i)), false}},
                                  std::nullopt, std::nullopt});
    }
    return out;
  }
  LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>& inputs,
                                          const std::optional<std::string>&) override {
    LLMRestorePunctBatch batch{"punct", {}};
    for (const auto& in : inputs) batch.results.push_back({in.clipId, std::vector<LLMCaptionLine>{{in.text, in.text + "."}}, std::nullopt});
    return batch;
  }
  std::int64_t quote(double seconds) override {
    {
      std::lock_guard lock(mutex_);
      quotes_.push_back(seconds);
    }
    return onQuote(seconds);
  }
  void releaseJob(const std::string& enhancementId) override {
    std::lock_guard lock(mutex_);
    releases_.push_back(enhancementId);
  }
  bool isConfigured() const override { return configured; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> releases_;
  std::vector<double> quotes_;
  int hookClips_ = 0;
  int hookRequests_ = 0;
};

/// Stops runs at chosen events. Installed as the orchestrator's event observer.
class Holds {
 public:
  using Matcher = std::function<bool(const PipelineProgress&)>;
  struct Hold {
    Matcher matches;
    bool releaseOnCancel = true;
    bool reached = false;
    bool released = false;
    bool sawCancellation = false;  ///< the held run's task was cancelled while it stood here
  };

  /// The first later event that matches stops its run until release(), or, when
  /// releaseOnCancel, until the run's task is cancelled.
  std::shared_ptr<Hold> at(Matcher matches, bool releaseOnCancel = true) {
    auto hold = std::make_shared<Hold>();
    hold->matches = std::move(matches);
    hold->releaseOnCancel = releaseOnCancel;
    std::lock_guard lock(mutex_);
    holds_.push_back(hold);
    return hold;
  }

  void observe(const PipelineProgress& event) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Hold> hold;
    for (const auto& h : holds_) {
      if (!h->reached && h->matches(event)) {
        hold = h;
        break;
      }
    }
    if (!hold) return;
    hold->reached = true;
    cv_.notify_all();
    while (!hold->released) {
      if (platform::isCancelled() && !hold->sawCancellation) {
        hold->sawCancellation = true;
        cv_.notify_all();
      }
      if (hold->sawCancellation && hold->releaseOnCancel) break;
      cv_.wait_for(lock, std::chrono::milliseconds(5));
    }
  }

  /// Whether a run stands (or stood) at the hold. A GUI thread waits on this while turning its
  /// event loop, since starting the run may need it.
  bool isReached(const std::shared_ptr<Hold>& hold) {
    std::lock_guard lock(mutex_);
    return hold->reached;
  }
  /// Waits (at most a minute) until a run stands at the hold; blocks the calling thread.
  void waitReached(const std::shared_ptr<Hold>& hold) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::minutes(1), [&] { return hold->reached; })) << "hold never reached";
  }
  /// Waits (at most a minute) until the run standing at the hold has been cancelled.
  void waitCancelled(const std::shared_ptr<Hold>& hold) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::minutes(1), [&] { return hold->sawCancellation; }))
        << "the held run was never cancelled";
  }
  void release(const std::shared_ptr<Hold>& hold) {
    std::lock_guard lock(mutex_);
    hold->released = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Hold>> holds_;
};

inline Holds::Matcher startedAt(PassType pass) {
  return [pass](const PipelineProgress& e) {
    const auto* s = std::get_if<progress::PassStarted>(&e);
    return s && s->pass == pass;
  };
}
inline Holds::Matcher clipStarting(std::int64_t index) {
  return [index](const PipelineProgress& e) {
    const auto* c = std::get_if<progress::ClipProcessing>(&e);
    return c && c->clipIndex == index;
  };
}

/// One event as a short text: "started:ingest", "progress:ingest", "completed:ingest",
/// "skipped:render:Renderer not configured", "found:3", "credits:3", "clip:0/3",
/// "rendered:0/3:ok", "done", "degraded:3/2", "failed:<description>", "cloudError:<text>",
/// "paused".
inline std::string describe(const PipelineProgress& event) {
  using namespace progress;
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, PassStarted>) return "started:" + std::string(toRaw(e.pass));
        else if constexpr (std::is_same_v<E, PassProgress>) return "progress:" + std::string(toRaw(e.pass));
        else if constexpr (std::is_same_v<E, PassCompleted>) return "completed:" + std::string(toRaw(e.pass));
        else if constexpr (std::is_same_v<E, PassSkipped>) return "skipped:" + std::string(toRaw(e.pass)) + ":" + e.reason;
        else if constexpr (std::is_same_v<E, CandidateFound>) return "found:" + std::to_string(e.count);
        else if constexpr (std::is_same_v<E, CreditEstimate>) return "credits:" + std::to_string(e.estCredits);
        else if constexpr (std::is_same_v<E, ClipProcessing>) return "clip:" + std::to_string(e.clipIndex) + "/" + std::to_string(e.total);
        else if constexpr (std::is_same_v<E, ClipRendered>)
          return "rendered:" + std::to_string(e.clipIndex) + "/" + std::to_string(e.total) + (e.success ? ":ok" : ":failed");
        else if constexpr (std::is_same_v<E, Completed>) return "done";
        else if constexpr (std::is_same_v<E, CompletedDegraded>)
          return "degraded:" + std::to_string(e.succeeded) + "/" + std::to_string(e.failed);
        else if constexpr (std::is_same_v<E, Failed>) return "failed:" + e.description();
        else if constexpr (std::is_same_v<E, CloudError>) return "cloudError:" + e.message;
        else return "paused";
      },
      event);
}

/// The events without passProgress and cloudError, described.
inline std::vector<std::string> outline(const std::vector<PipelineProgress>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) {
    if (std::holds_alternative<progress::PassProgress>(e) || std::holds_alternative<progress::CloudError>(e)) continue;
    out.push_back(describe(e));
  }
  return out;
}

inline bool isTerminal(const PipelineProgress& e) {
  return std::holds_alternative<progress::Completed>(e) || std::holds_alternative<progress::CompletedDegraded>(e) ||
         std::holds_alternative<progress::Failed>(e) || std::holds_alternative<progress::Paused>(e);
}

/// The number of terminal events in a finished stream's events.
inline int terminalCount(const std::vector<PipelineProgress>& events) {
  int n = 0;
  for (const auto& e : events) n += isTerminal(e) ? 1 : 0;
  return n;
}

/// The error a `failed` event carries, or null.
template <class E>
std::optional<E> failure(const std::vector<PipelineProgress>& events) {
  for (const auto& e : events) {
    const auto* f = std::get_if<progress::Failed>(&e);
    if (!f) continue;
    try {
      std::rethrow_exception(f->error);
    } catch (const E& error) {
      return error;
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

/// 20 segments of 10 s, "p<i> alpha beta".
inline std::vector<TranscriptSegment> tenSecondSegments(int count = 20) {
  std::vector<TranscriptSegment> out;
  for (int i = 0; i < count; ++i) out.push_back(segment(10.0 * i, 10.0 * i + 10, "p" + std::to_string(i) + " alpha beta"));
  return out;
}

/// A curated clip anchored on segment i alone ("p<i>" … "beta").
inline CurateClip clipOnSegment(const std::string& id, std::int64_t i, std::int64_t score) {
  return CurateClip{id, i, i, "p" + std::to_string(i), "beta", score, IntegrityRisk::low, {}, "topic"};
}

struct OrchestratorRig {
  std::filesystem::path folder = makeTempDir("orchestrator");
  std::shared_ptr<platform::DatabaseQueue> database = [this] {
    auto queue = platform::DatabaseQueue::open(folder / "kelvara.sqlite");
    DatabaseManager::migrator().migrate(*queue);
    return queue;
  }();
  std::shared_ptr<JobStore> jobStore = std::make_shared<JobStore>(database);
  ArtifactStore artifacts{folder / "artifacts"};
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  std::shared_ptr<FakeMLEngine> mlEngine = [this] {
    auto engine = std::make_shared<FakeMLEngine>();
    engine->service = service;
    engine->onTranscribe = [this](const std::filesystem::path&, ContentLanguage, const SpeechTranscriberASR::ProgressHandler& p) {
      if (p) p(0.5);
      std::lock_guard lock(mutex);
      ++transcriptions;
      return transcript;
    };
    engine->onAnalyze = [](const std::filesystem::path&, double start, double end) {
      CandidateVisionAnalysis a;
      for (double t = start; t < end; t += 0.5) a.faceTrackSamples.push_back({t, {{0.4, 0.3, 0.2, 0.3}}});
      return a;
    };
    return engine;
  }();
  std::shared_ptr<SmallClipRenderer> renderer = std::make_shared<SmallClipRenderer>();
  Holds holds;
  std::unique_ptr<PipelineOrchestrator> orchestrator;

  std::mutex mutex;
  std::vector<TranscriptSegment> transcript = tenSecondSegments();
  int transcriptions = 0;

  /// The orchestrator with the stored renderer (null: none). The source video is a fixture.
  explicit OrchestratorRig(std::shared_ptr<RenderProviding> stored = nullptr, bool withRenderer = true) {
    orchestrator = std::make_unique<PipelineOrchestrator>(jobStore, artifacts, std::make_shared<const VideoEngine>(),
                                                          mlEngine, withRenderer ? (stored ? stored : renderer) : nullptr);
    orchestrator->setEventObserver([this](const PipelineProgress& e) { holds.observe(e); });
    trimClips(3);
  }
  ~OrchestratorRig() {
    if (orchestrator) orchestrator->waitForIdle();
    orchestrator.reset();
  }

  /// The trim answers `n` clips on segments 1, 3, 5, … with scores 50, 49, …
  void trimClips(int n) {
    std::vector<CurateClip> clips;
    for (int i = 0; i < n; ++i) clips.push_back(clipOnSegment("c" + std::to_string(i), 1 + 2 * i, 50 - i));
    service->curate->onTrim = [clips](const std::vector<TrimInputClip>&) { return clips; };
  }

  /// A library row for the fixture video (a small real file with sound).
  LibraryVideo addVideo(const std::string& fixture = "slide.mp4") {
    LibraryVideo v = videoAt(fixturesDir() / fixture);
    v.title = fixture;
    database->write([&](platform::Database& db) { LibraryVideoRecord::make(v, Date::now()).insert(db); });
    return v;
  }

  ProcessingOptions options(std::int64_t clips = 3, ContentLanguage language = ContentLanguage::english) const {
    return ProcessingOptions{language, true, PipelineConfig(90, clips)};
  }

  platform::AsyncStream<PipelineProgress> process(const LibraryVideo& v, std::int64_t clips = 3,
                                                  std::shared_ptr<RenderProviding> r = nullptr) {
    return orchestrator->process(v, options(clips), RenderOptions{}, std::move(r));
  }

  PipelineJobRecord jobRow(const JobID& id) {
    const auto row = database->read([&](platform::Database& db) { return PipelineJobRecord::fetchOne(db, id.uuidString()); });
    EXPECT_TRUE(row.has_value()) << "no job row " << id.uuidString();
    return row.value_or(PipelineJobRecord{});
  }
  std::vector<PipelineJob> jobsOf(const LibraryVideo& v) { return jobStore->jobs(v.id); }
  /// The video's only job.
  PipelineJob onlyJob(const LibraryVideo& v) {
    auto jobs = jobsOf(v);
    EXPECT_EQ(jobs.size(), 1u);
    return jobs.empty() ? PipelineJob{} : jobs.front();
  }
  std::vector<CandidateRecord> candidateRows(const LibraryVideo& v) {
    return database->read([&](platform::Database& db) {
      return CandidateRecord::fetchAll(db, "SELECT * FROM candidates WHERE video_id = ? ORDER BY rank",
                                       {platform::DatabaseValue(v.id.uuidString())});
    });
  }
  std::vector<std::string> filesOf(const LibraryVideo& v, const std::string& prefix) const {
    std::vector<std::string> out;
    const auto dir = artifacts.directory(v.id);
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const auto name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

}  // namespace kelvara::testing
