#include "PipelineKit/Orchestration/PipelineOrchestrator.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "PipelineKit/Orchestration/PassSteps.h"
#include "PipelineKit/Passes/RenderPass.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Services/CaptionService.h"
#include "PipelineKit/Storage/JobRunLock.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/IdleCaches.h"

namespace kelvara {

namespace {

using FileName = ArtifactStore::FileName;
using platform::AsyncStream;

constexpr const char* kRendererMissing = "Renderer not configured";
constexpr const char* kAllClipsFailed = "All clips failed to render";
constexpr const char* kRunElsewhere =
    "This video is being processed by another Kelvara process. Let that run finish (or stop it), then try again.";

int order(PassType pass) { return static_cast<int>(pass); }

bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The order in which the merge keeps clips: the higher quality first, then the earlier start.
bool keptBefore(const EvaluatePass::EvaluatedCandidate& a, const EvaluatePass::EvaluatedCandidate& b) {
  if (a.qualityScore != b.qualityScore) return a.qualityScore > b.qualityScore;
  return a.startSeconds < b.startSeconds;
}

// A candidate's id as a checkpoint holds it. One that does not parse is damaged data: a stand-in
// id would render, record and name files for a clip nothing else knows, and differ on each run.
ClipID storedClipId(const std::string& text) {
  const auto id = ClipID::parse(text);
  if (!id) throw PipelineError::corruptedData("Invalid clip UUID: " + text);
  return *id;
}

// The stream's producer end as a run and its callbacks hold it: copies share the stream.
struct Emitter {
  AsyncStream<PipelineProgress> stream;
  PipelineOrchestrator::EventObserver observer;

  void operator()(PipelineProgress event) const {
    if (observer && !stream.isFinished()) observer(event);
    stream.yield(std::move(event));
  }
  void finish() const { stream.finish(); }
};

}  // namespace

struct PipelineOrchestrator::RunHandle {
  std::uint64_t token = 0;
  platform::Task<void> task;
};

// Everything one run takes at admission and what its steps hand on.
struct PipelineOrchestrator::Run {
  std::uint64_t token = 0;
  bool resumed = false;
  LibraryVideo video;
  ProcessingOptions options;
  RenderOptions renderOptions;
  std::shared_ptr<RenderProviding> renderer;
  std::shared_ptr<LLMServiceProviding> llm;
  Emitter emit;
  std::shared_ptr<RunHandle> previous;  // the run this one replaced; it ends before this one starts

  std::optional<JobID> jobId;
  std::string enhancementId;
  std::set<ClipID> alreadyRendered;

  PassRunState state;  // the passes' inputs and outputs
};

PipelineOrchestrator::PipelineOrchestrator(std::shared_ptr<JobStore> jobStore, ArtifactStore artifactStore,
                                           std::shared_ptr<const VideoEngineProviding> videoEngine,
                                           std::shared_ptr<const MLEngineProviding> mlEngine,
                                           std::shared_ptr<RenderProviding> renderer)
    : jobStore_(std::move(jobStore)),
      artifactStore_(std::move(artifactStore)),
      videoEngine_(std::move(videoEngine)),
      mlEngine_(std::move(mlEngine)),
      memoryTier_(memory_tier::current()),
      renderer_(std::move(renderer)) {}

PipelineOrchestrator::~PipelineOrchestrator() {
  std::vector<std::shared_ptr<RunHandle>> runs;
  {
    std::lock_guard lock(mutex_);
    runs.swap(runs_);
    currentRun_.reset();
  }
  for (auto& r : runs) r->task.cancel();
  for (auto& r : runs) r->task.wait();
}

void PipelineOrchestrator::setRenderer(std::shared_ptr<RenderProviding> renderer) {
  std::lock_guard lock(mutex_);
  renderer_ = std::move(renderer);
}

void PipelineOrchestrator::setEventObserver(EventObserver observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

PipelineOrchestrator::Slot PipelineOrchestrator::slot() const {
  std::lock_guard lock(mutex_);
  return slot_;
}

void PipelineOrchestrator::waitForIdle() {
  for (;;) {
    std::vector<std::shared_ptr<RunHandle>> runs;
    {
      std::lock_guard lock(mutex_);
      runs = runs_;
    }
    bool allFinished = true;
    for (auto& r : runs) {
      if (!r->task.isFinished()) allFinished = false;
      r->task.wait();
    }
    if (allFinished) return;
  }
}

platform::AsyncStream<PipelineProgress> PipelineOrchestrator::process(const LibraryVideo& video,
                                                                      const ProcessingOptions& options,
                                                                      const RenderOptions& renderOptions,
                                                                      std::shared_ptr<RenderProviding> renderer) {
  auto run = std::make_shared<Run>();
  run->video = video;
  run->options = options;
  run->renderOptions = renderOptions;
  run->renderer = std::move(renderer);
  return admit(std::move(run));
}

platform::AsyncStream<PipelineProgress> PipelineOrchestrator::resume(const PipelineJob& job, const LibraryVideo& video,
                                                                     const ProcessingOptions& options,
                                                                     const RenderOptions& renderOptions) {
  return resume(job, video, options, renderOptions, false);
}

platform::AsyncStream<PipelineProgress> PipelineOrchestrator::resumeRetryingEnhancement(
    const PipelineJob& job, const LibraryVideo& video, const ProcessingOptions& options,
    const RenderOptions& renderOptions) {
  return resume(job, video, options, renderOptions, true);
}

platform::AsyncStream<PipelineProgress> PipelineOrchestrator::resume(const PipelineJob& job, const LibraryVideo& video,
                                                                     const ProcessingOptions& options,
                                                                     const RenderOptions& renderOptions,
                                                                     bool retryUnenhanced) {
  auto run = std::make_shared<Run>();
  run->state.retryUnenhanced = retryUnenhanced;
  run->resumed = true;
  run->video = video;
  run->options = options;
  run->renderOptions = renderOptions;
  run->jobId = job.id;
  run->enhancementId = job.id.uuidString();
  run->alreadyRendered.insert(job.completedClipIds.begin(), job.completedClipIds.end());
  return admit(std::move(run));
}

platform::AsyncStream<PipelineProgress> PipelineOrchestrator::admit(std::shared_ptr<Run> run) {
  // Read once per run; the run keeps this service (or its absence) to its end.
  auto llm = mlEngine_->llmService();
  std::vector<std::shared_ptr<RunHandle>> released;  // finished runs, joined after unlocking
  AsyncStream<PipelineProgress> stream;
  {
    std::lock_guard lock(mutex_);
    if (slot_.activeVideoId && *slot_.activeVideoId != run->video.id) {
      stream.yield(failedEvent(PipelineError::busy(*slot_.activeVideoId)));
      stream.finish();
      return stream;
    }
    for (auto it = runs_.begin(); it != runs_.end();) {
      if ((*it)->task.isFinished() && *it != currentRun_) {
        released.push_back(std::move(*it));
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
    if (currentRun_) {
      currentRun_->task.cancel();
      run->previous = currentRun_;
    }
    run->token = nextToken_++;
    activeToken_ = run->token;
    slot_ = Slot{run->video.id, run->resumed ? run->jobId : std::nullopt, std::nullopt};
    // A resumed run always renders with the stored renderer; process prefers its argument.
    if (run->resumed || !run->renderer) run->renderer = renderer_;
    run->llm = std::move(llm);
    run->emit = Emitter{stream, observer_};
    PassRunState& state = run->state;
    state.video = run->video;
    state.language = run->options.language;
    state.languageConfirmed = run->options.languageConfirmed;
    state.config = run->options.pipelineConfig;
    state.enhancementLimit = run->options.pipelineConfig.targetClipCount;
    state.llm = run->llm;
    state.enhancementId = run->enhancementId;
    state.artifactStore = artifactStore_;
    state.videoEngine = videoEngine_;
    state.mlEngine = mlEngine_;
    state.memoryTier = memoryTier_;
    state.emit = run->emit;

    auto handle = std::make_shared<RunHandle>();
    handle->token = run->token;
    // A run is bulk work: its thread, and the encoder and detector threads started under it,
    // leave the processor to the window first.
    handle->task = platform::spawnDetached([this, run] {
      platform::lowerCurrentThreadPriority();
      execute(*run);
    });
    currentRun_ = handle;
    runs_.push_back(std::move(handle));
  }
  return stream;
}

void PipelineOrchestrator::execute(Run& run) {
  if (run.previous) {
    // The replaced run was asked to stop; this one starts only once it has recorded its end,
    // so two runs of one video never write its job, rows or files at the same time.
    run.previous->task.wait();
    run.previous.reset();
  }
  // Held for the run's life: it tells other processes (launch recovery, a resume) that this
  // video's job is live. A lock that cannot be made at all does not stop the run.
  std::unique_ptr<JobRunLock> runLock;
  try {
    runLock = std::make_unique<JobRunLock>(artifactStore_, run.video.id);
  } catch (const std::exception& e) {
    pipelineLog().error("Run lock of video %s unavailable: %s", run.video.id.uuidString(), e.what());
  }
  if (runLock && !runLock->owns()) {
    clearActive(run);
    run.emit(progress::Failed{std::make_exception_ptr(platform::DescribedError(kRunElsewhere))});
    run.emit.finish();
    return;
  }
  std::exception_ptr error;
  try {
    runSteps(run);
    return;
  } catch (...) {
    error = std::current_exception();
  }
  // Ended outside the catch block, and the error moved on with the ending's event, so the
  // thread that reads it last is also the one that destroys it.
  endWithError(run, std::move(error));
}

void PipelineOrchestrator::setActiveJob(const Run& run, const JobID& jobId) {
  std::lock_guard lock(mutex_);
  if (activeToken_ == run.token) slot_.activeJobId = jobId;
}

void PipelineOrchestrator::clearActive(const Run& run) {
  std::lock_guard lock(mutex_);
  if (activeToken_ != run.token) return;
  slot_ = Slot{};
  activeToken_ = 0;
}

void PipelineOrchestrator::pause(const VideoID& videoId) {
  {
    std::lock_guard lock(mutex_);
    if (slot_.activeVideoId != videoId) return;
    slot_.pausingVideoId = videoId;
  }
  pipelineLog().info("Pause requested for %s", videoId.uuidString());
}

void PipelineOrchestrator::cancel(const VideoID& videoId) {
  std::shared_ptr<RunHandle> current;
  std::uint64_t token = 0;
  {
    std::lock_guard lock(mutex_);
    if (slot_.activeVideoId != videoId) return;
    current = currentRun_;
    token = activeToken_;
  }
  if (current) {
    current->task.cancel();
    current->task.wait();
  }
  {
    // Only the run this cancel stopped: a newer run admitted meanwhile keeps its slot.
    std::lock_guard lock(mutex_);
    if (activeToken_ == token && slot_.activeVideoId == videoId) {
      slot_ = Slot{};
      activeToken_ = 0;
    }
  }
  pipelineLog().info("Cancel requested for %s", videoId.uuidString());
}

void PipelineOrchestrator::checkPausePoint(Run& run) {
  {
    std::lock_guard lock(mutex_);
    if (activeToken_ != run.token) {
      // Replaced by a newer run of the video (and so cancelled): the pause, if any, is the
      // newer run's.
      platform::checkCancellation();
      return;
    }
    if (slot_.pausingVideoId != run.video.id) return;
    slot_ = Slot{};
    activeToken_ = 0;
  }
  jobStore_->updateJob(*run.jobId, JobStatus::paused);
  run.emit(progress::Paused{});
  run.emit.finish();
  throw CancellationError();
}

std::optional<PassType> PipelineOrchestrator::latestCompletedPass(const VideoID& videoId,
                                                                  const ArtifactStore& artifactStore) {
  std::optional<PassType> latest;
  for (const auto& step : passSteps()) {
    const auto version = artifactStore.schemaVersion(step.checkpoint, videoId);
    if (!version || *version != step.schemaVersion) break;
    latest = step.pass;
  }
  return latest;
}

std::vector<EvaluatePass::EvaluatedCandidate> PipelineOrchestrator::mergeEnhancedCandidates(
    const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated, const std::optional<CloudEnhancePass::Output>& enhanced,
    std::int64_t limit) {
  const auto cap = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (!enhanced) {
    // Without an enhancement the run keeps Evaluate's clips (stored as localBasic): replacing the
    // video's candidates and crop tracks with nothing would lose them.
    std::vector<EvaluatePass::EvaluatedCandidate> out(evaluated.begin(),
                                                      evaluated.begin() + static_cast<std::ptrdiff_t>(std::min(cap, evaluated.size())));
    return out;
  }
  std::map<std::string, const EvaluatePass::EvaluatedCandidate*> byId;
  for (const auto& e : evaluated) byId.emplace(e.clipId, &e);

  std::vector<EvaluatePass::EvaluatedCandidate> merged;
  merged.reserve(enhanced->enhancedCandidates.size());
  for (const auto& e : enhanced->enhancedCandidates) {
    const auto found = byId.find(e.clipId);
    const EvaluatePass::EvaluatedCandidate* source = found != byId.end() ? found->second : nullptr;
    EvaluatePass::EvaluatedCandidate m;
    m.clipId = e.clipId;
    m.startSeconds = e.startSeconds;
    m.endSeconds = e.endSeconds;
    m.isComplete = true;
    m.completenessReason = std::nullopt;
    m.taglines = !e.improvedTaglines.empty() ? e.improvedTaglines : source ? source->taglines : std::vector<Tagline>{};
    m.coldOpen = e.coldOpen;
    m.integrityRisk = e.integrityRisk;
    m.qualityScore = e.qualityScore;
    m.rank = source ? source->rank : std::numeric_limits<std::int64_t>::max();
    m.defects = e.defects;
    merged.push_back(std::move(m));
  }
  std::stable_sort(merged.begin(), merged.end(), keptBefore);
  if (merged.size() > cap) merged.resize(cap);
  return merged;
}

std::vector<EvaluatePass::EvaluatedCandidate> PipelineOrchestrator::clipsWithinTarget(
    const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated, std::int64_t limit) {
  const std::size_t keep = std::min(static_cast<std::size_t>(std::max<std::int64_t>(limit, 0)), evaluated.size());
  std::vector<std::size_t> order(evaluated.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The index breaks ties, so the partial sort keeps Evaluate's order like the merge's stable sort.
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(keep), order.end(),
                    [&](std::size_t a, std::size_t b) {
                      if (keptBefore(evaluated[a], evaluated[b])) return true;
                      if (keptBefore(evaluated[b], evaluated[a])) return false;
                      return a < b;
                    });
  std::vector<EvaluatePass::EvaluatedCandidate> out;
  out.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) out.push_back(evaluated[order[i]]);
  return out;
}

void PipelineOrchestrator::emitCreditEstimate(Run& run) {
  if (!run.llm || !run.llm->isConfigured()) return;
  try {
    const std::int64_t credits = run.llm->quote(run.state.transcript->totalDuration);
    if (credits > 0) run.emit(progress::CreditEstimate{credits});
  } catch (const std::exception& e) {
    pipelineLog().error("quote (pre-flight estimate) failed: %s", platform::localizedDescription(e));
  }
}

void PipelineOrchestrator::runSteps(Run& run) {
  const VideoID& videoId = run.video.id;
  std::optional<PassType> latest;
  if (run.resumed) {
    latest = latestCompletedPass(videoId, artifactStore_);
    pipelineLog().info("Resume: job %s, latest completed pass: %s", run.jobId->uuidString(),
                       latest ? std::string(toRaw(*latest)) : std::string("none"));
    jobStore_->updateJob(*run.jobId, JobStatus::running, PassType::ingest);
  } else {
    for (const auto& job : jobStore_->jobs(videoId)) {
      if (!isUnfinished(job.status)) continue;
      clearActive(run);
      run.emit(failedEvent(PipelineError::jobAlreadyExists(videoId)));
      run.emit.finish();
      return;
    }
    const PipelineJob job = jobStore_->createJob(run.video);
    run.jobId = job.id;
    run.enhancementId = job.id.uuidString();
    run.state.enhancementId = run.enhancementId;
    setActiveJob(run, job.id);
    jobStore_->updateJob(job.id, JobStatus::running, PassType::ingest);
  }

  PassLoopHooks hooks;
  hooks.replayed = [&](PassType pass) { return latest && order(pass) <= order(*latest); };
  hooks.record = [&](PassType pass) { jobStore_->updateJob(*run.jobId, JobStatus::running, pass); };
  hooks.begin = [&](PassType pass) {
    platform::checkCancellation();
    checkPausePoint(run);
    if (pass == PassType::discover) emitCreditEstimate(run);
  };
  // A pass that writes its checkpoint anew makes its old one and those of the later passes
  // describe another chain (an earlier run's clips), which a resumed run must not pick up.
  hooks.discard = [&](PassType pass) { discardCheckpointsFrom(pass, videoId, artifactStore_); };
  runPasses(run.state, PassType::ingest, PassType::cloudEnhance, hooks);

  hooks.record(PassType::render);
  platform::checkCancellation();
  checkPausePoint(run);
  renderStep(run);
}

void PipelineOrchestrator::renderStep(Run& run) {
  const VideoID& videoId = run.video.id;
  const JobID jobId = *run.jobId;
  const Emitter emit = run.emit;

  const PassRunState& state = run.state;
  const auto merged = mergeEnhancedCandidates(state.evaluated->evaluatedCandidates, state.enhanced,
                                              run.options.pipelineConfig.targetClipCount);
  std::vector<CaptionService::ClipWindow> windows;
  std::set<ClipID> kept;
  for (const auto& c : merged) {
    const ClipID id = storedClipId(c.clipId);
    kept.insert(id);
    windows.push_back({id, c.startSeconds, c.endSeconds});
  }
  artifactStore_.pruneCropTracks(kept, videoId);
  const auto dropped =
      jobStore_->persistCandidates(merged, videoId, state.enhanced ? CandidateSource::llmEnhanced : CandidateSource::localBasic);
  removeRenderFiles(dropped, videoId);
  const auto cues = CaptionService::buildCaptions(windows, state.transcript->language, state.transcript->segments, run.llm,
                                                  artifactStore_, videoId, run.enhancementId);

  if (!run.renderer) {
    storeReenhanced(state, state.reenhanced);
    if (!run.resumed) pipelineLog().error("No renderer configured, skipping Pass 6");
    emit(progress::PassSkipped{PassType::render, kRendererMissing});
    clearActive(run);
    jobStore_->updateJob(jobId, JobStatus::completed);
    emit(progress::Completed{jobId});
    closeRun(run);
    return;
  }

  // A clip the retried enhancement improved is rendered again, so its file shows what it gained.
  std::set<ClipID> keep = run.alreadyRendered;
  for (const auto& id : state.reenhanced) keep.erase(id);
  emit(progress::PassStarted{PassType::render, kRenderDescription});
  // Rendering needs no speech decoder nor face classifier: what the analysis passes kept for
  // reuse would only sit under the encoders' memory.
  platform::releaseIdleCaches();
  const auto results = RenderPass::run(
      run.video, merged, cues, state.transcript->language, *run.renderer, artifactStore_, run.renderOptions,
      keep, [emit](std::int64_t index, std::int64_t total) { emit(progress::ClipProcessing{index, total}); },
      [this, jobId](const RenderResult& r) {
        jobStore_->markClipRendered(jobId, r.clipId, r.videoPath, r.thumbnailPath, r.framingIssue);
      });
  std::set<ClipID> delivered;
  for (const auto& r : results) {
    if (r.success) delivered.insert(r.clipId);
  }
  storeReenhanced(state, delivered);
  const auto total = static_cast<std::int64_t>(results.size());
  std::int64_t succeeded = 0;
  for (std::int64_t i = 0; i < total; ++i) {
    const RenderResult& result = results[static_cast<std::size_t>(i)];
    if (result.success) ++succeeded;
    emit(progress::ClipRendered{i, total, result.success, result.clipId,
                                result.success ? std::nullopt : std::optional(result.error.value_or("unknown error"))});
  }
  clearActive(run);
  if (succeeded > 0 && succeeded < total) {
    jobStore_->updateJob(jobId, JobStatus::degraded);
    emit(progress::CompletedDegraded{jobId, succeeded, total - succeeded});
  } else if (total > 0 && succeeded == 0) {
    jobStore_->updateJob(jobId, JobStatus::failed, std::nullopt, std::string(kAllClipsFailed));
    emit(failedEvent(PipelineError::allClipsRenderFailed()));
  } else {
    emit(progress::PassCompleted{PassType::render});
    jobStore_->updateJob(jobId, JobStatus::completed);
    emit(progress::Completed{jobId});
  }
  closeRun(run);
}

void PipelineOrchestrator::removeRenderFiles(const std::vector<ClipID>& clips, const VideoID& videoId) const {
  for (const auto& clip : clips) {
    for (const std::string& name : {FileName::render(clip), FileName::vstill(clip)}) {
      // Leftovers cost disk space only: a failed removal is no reason to fail the run.
      try {
        artifactStore_.remove(name, videoId);
      } catch (const std::exception& e) {
        pipelineLog().error("Removing %s of video %s failed: %s", name, videoId.uuidString(), e.what());
      }
    }
  }
}

void PipelineOrchestrator::closeRun(Run& run) {
  if (run.llm) run.llm->releaseJob(run.enhancementId);
  run.emit.finish();
  if (!run.resumed) pipelineLog().info("Pipeline completed for job %s", run.jobId->uuidString());
}

void PipelineOrchestrator::endWithError(Run& run, std::exception_ptr error) {
  clearActive(run);
  // The ending's own record must not leave the row "running" once this run has given up. When
  // that write fails too (a full disk refuses the longer row with its message), the status alone
  // is written as paused: a smaller write that keeps the job resumable. Only when that fails as
  // well does the row keep its previous status, which launch recovery turns into paused.
  auto attempt = [&](JobStatus status, std::optional<std::string> message) {
    try {
      jobStore_->updateJob(*run.jobId, status, std::nullopt, std::move(message));
      return true;
    } catch (const std::exception&) {
      pipelineLog().error("Recording job %s as %s failed: %s", run.jobId->uuidString(), toRaw(status),
                          platform::localizedDescription(std::current_exception()));
    } catch (const CancellationError&) {
    }
    return false;
  };
  auto record = [&](JobStatus status, std::optional<std::string> message) {
    if (!attempt(status, std::move(message)) && status != JobStatus::paused) attempt(JobStatus::paused, std::nullopt);
  };
  if (isCancellation(error)) {
    if (run.jobId) record(JobStatus::paused, std::nullopt);
    run.emit(progress::Paused{});
    run.emit.finish();
    if (!run.resumed) pipelineLog().info("Pipeline cancelled/paused");
    return;
  }
  const std::string description = platform::localizedDescription(error);
  if (run.jobId) {
    record(JobStatus::failed, description);
    if (run.llm) run.llm->releaseJob(run.enhancementId);
  }
  run.emit(progress::Failed{std::move(error)});
  run.emit.finish();
  if (!run.resumed) pipelineLog().error("Pipeline failed: %s", description);
}

}  // namespace kelvara
