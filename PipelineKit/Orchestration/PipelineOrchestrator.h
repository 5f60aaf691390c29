#pragma once
// Runs the six passes of the pipeline (Ingest, Transcribe, Discover, Evaluate, CloudEnhance,
// Render) for one video at a time, records the job and its candidates, builds the per-clip
// caption files, and streams the run's progress. The composition root makes one and shares it.
//
// Runs
// - process() and resume() decide admission at once and return the run's stream; the run goes
//   on in a task of its own (detached from the caller: dropping the stream or cancelling the
//   calling task does not stop it). While one video holds the orchestrator, a run for another
//   video is refused with a single `failed(PipelineError::busy(activeVideo))` event.
// - A run for the video that already holds the orchestrator cancels the running task and then
//   waits for it to end before it does anything (two runs of one video never overlap). A
//   process() run then meets the video's job, now paused, and is refused with
//   `failed(jobAlreadyExists)`; a resume() continues the job once the old run has recorded it.
// - Every pass that runs is announced (passStarted), reported (passProgress) and closed
//   (passCompleted); a resumed run replays the passes whose checkpoint files are current
//   (passSkipped). Before a pass runs, its own checkpoint and those
//   of the later passes are removed, so the checkpoints on disk always belong to one chain: a
//   resumed run never pairs a new pass's output with an older run's later checkpoints.
// - The passes run as one loop over their steps (PassSteps.h), with the job's record of each
//   pass, the pause point and the replays around them.
// - The Render step persists the final clips (the enhancement's, or Evaluate's when the
//   enhancement was skipped, so a skipped enhancement never deletes the video's candidates),
//   removes the render and still files of the clips whose rows that replaced (an earlier run's:
//   no row refers to them any more; a link there is removed, never followed), prunes the crop
//   tracks of clips that did not make the list, builds the caption files and renders the clips
//   not yet rendered for the job. A final clip whose id is not UUID text
//   (a damaged checkpoint) fails the run with `corruptedData` before anything is persisted.
// - A stream carries every event in order without loss and ends after exactly one terminal
//   event: completed, completedDegraded, failed or paused.
//
// - Each run holds the video's JobRunLock from its start to its end. When another process holds
//   it, the run is refused with one `failed` event ("This video is being processed by another
//   Kelvara process. …") before it reads or writes the job.
//
// Stopping
// - pause(videoId) takes effect at the next pause point: after the job has been recorded as
//   running the next pass, before that pass starts. There is none after the Render step's, so a
//   pause requested once rendering has begun has no effect.
// - cancel(videoId) cancels the video's run, which stops at its next cancellation check (before
//   each pass, inside the passes that check, before each clip), records the job paused and ends
//   its stream with `paused`; cancel returns once that run has ended.
// - Each run holds a token of its own; its ending frees the orchestrator only while that token
//   is still the active one, so a late ending (or a cancel's clean-up) never clears a newer run.
//
// Threads
// - Every public operation is thread-safe and never waits for a run except cancel() and
//   waitForIdle(). State sits under one mutex that is never held across a job-store call, a pass,
//   a network request or a wait.
// - The passes run on the run's task thread (and the threads they start); progress events are
//   produced there and by the engines' progress threads.
// - The destructor cancels every run still going and waits for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "MLEngine/MLEngineProviding.h"
#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/PipelineOrchestrating.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "PipelineKit/Storage/JobStore.h"
#include "VideoEngine/VideoEngineProviding.h"

namespace kelvara {

class PipelineOrchestrator final : public PipelineOrchestrating {
 public:
  /// Called for each event of every run, on the thread that produces it, just before the event
  /// reaches the run's stream (events after the terminal one are not shown). It must not throw;
  /// while it runs, the run waits. For diagnostics (the command-line tool's hold points).
  using EventObserver = std::function<void(const PipelineProgress&)>;

  /// The orchestrator's run slot, as the processing screen and tests may look at it.
  struct Slot {
    std::optional<VideoID> activeVideoId;  ///< the video whose run holds the orchestrator
    std::optional<JobID> activeJobId;      ///< that run's job, once it exists
    std::optional<VideoID> pausingVideoId;  ///< set by an accepted pause, consumed by the next pause point
    bool operator==(const Slot&) const = default;
  };

  /// The memory tier is this machine's (MemoryTier.h). `renderer` may be null (no Render pass).
  PipelineOrchestrator(std::shared_ptr<JobStore> jobStore, ArtifactStore artifactStore,
                       std::shared_ptr<const VideoEngineProviding> videoEngine,
                       std::shared_ptr<const MLEngineProviding> mlEngine,
                       std::shared_ptr<RenderProviding> renderer = nullptr);
  ~PipelineOrchestrator() override;
  PipelineOrchestrator(const PipelineOrchestrator&) = delete;
  PipelineOrchestrator& operator=(const PipelineOrchestrator&) = delete;

  void setRenderer(std::shared_ptr<RenderProviding> renderer) override;
  /// Runs admitted later show their events to the observer (null: none).
  void setEventObserver(EventObserver observer);

  platform::AsyncStream<PipelineProgress> process(const LibraryVideo& video, const ProcessingOptions& options,
                                                  const RenderOptions& renderOptions,
                                                  std::shared_ptr<RenderProviding> renderer = nullptr) override;
  platform::AsyncStream<PipelineProgress> resume(const PipelineJob& job, const LibraryVideo& video,
                                                 const ProcessingOptions& options,
                                                 const RenderOptions& renderOptions) override;
  /// As resume(), and the enhancement is asked again for the clips its checkpoint holds without
  /// taglines and cold open (an earlier run's cloud error): the CloudEnhance step then runs
  /// (passStarted … passCompleted) over those clips alone, and the Render step renders the clips
  /// that improved again although the job has them; the checkpoint takes what a clip gained once
  /// its file has been rendered with it (a stop or a failed render before that leaves the clip to
  /// the next retry). With no such clip, or no configured service, it is resume() exactly. The
  /// passes before it are replayed as usual, so Discover's cloud requests are not repeated.
  platform::AsyncStream<PipelineProgress> resumeRetryingEnhancement(const PipelineJob& job, const LibraryVideo& video,
                                                                    const ProcessingOptions& options,
                                                                    const RenderOptions& renderOptions);
  void pause(const VideoID& videoId) override;
  void cancel(const VideoID& videoId) override;

  Slot slot() const;
  MemoryTier memoryTier() const { return memoryTier_; }
  const ArtifactStore& artifactStore() const { return artifactStore_; }
  /// Waits until every run started so far has ended (shutdown, tests, the command-line tool).
  /// Not from inside a run.
  void waitForIdle();

  /// The final clips of a run: one record per enhanced record, in the enhancement's order —
  /// window, score, risk and defects from it, its improved taglines when it has any (else the
  /// evaluated record's taglines, else none), its cold open (none stays none), the evaluated
  /// record's rank (INT64_MAX when Evaluate has no such clip) — sorted stably by quality score
  /// (highest first), then start (earliest first). Without an enhancement output, Evaluate's
  /// records as they stand. At most `limit` records. Pure. A clip id that Evaluate lists twice
  /// keeps its first record.
  static std::vector<EvaluatePass::EvaluatedCandidate> mergeEnhancedCandidates(
      const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated, const std::optional<CloudEnhancePass::Output>& enhanced,
      std::int64_t limit);

  /// The evaluated records that can reach the merge's first `limit` places: the first `limit`
  /// in the merge's order (quality score, highest first, then start, earliest first, ties in
  /// Evaluate's order). The enhancement copies score and start from Evaluate, so enhancing only
  /// these yields the same final clips as enhancing every record, without a cloud request for
  /// clips that could never be kept. O(n log limit).
  static std::vector<EvaluatePass::EvaluatedCandidate> clipsWithinTarget(
      const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated, std::int64_t limit);

  /// The latest pass whose checkpoint and those of every earlier pass are at their current
  /// schema versions (never render); none when the Ingest checkpoint is not. Never throws.
  static std::optional<PassType> latestCompletedPass(const VideoID& videoId, const ArtifactStore& artifactStore);

 private:
  struct RunHandle;
  struct Run;

  platform::AsyncStream<PipelineProgress> resume(const PipelineJob& job, const LibraryVideo& video,
                                                 const ProcessingOptions& options, const RenderOptions& renderOptions,
                                                 bool retryUnenhanced);
  platform::AsyncStream<PipelineProgress> admit(std::shared_ptr<Run> run);
  void execute(Run& run);
  void runSteps(Run& run);
  void checkPausePoint(Run& run);
  void setActiveJob(const Run& run, const JobID& jobId);
  void clearActive(const Run& run);
  void emitCreditEstimate(Run& run);
  void renderStep(Run& run);
  void removeRenderFiles(const std::vector<ClipID>& clips, const VideoID& videoId) const;
  void endWithError(Run& run, std::exception_ptr error);
  void closeRun(Run& run);

  const std::shared_ptr<JobStore> jobStore_;
  const ArtifactStore artifactStore_;
  const std::shared_ptr<const VideoEngineProviding> videoEngine_;
  const std::shared_ptr<const MLEngineProviding> mlEngine_;
  const MemoryTier memoryTier_;

  mutable std::mutex mutex_;
  std::shared_ptr<RenderProviding> renderer_;
  EventObserver observer_;
  std::shared_ptr<RunHandle> currentRun_;  // the latest admitted run; replaced, never cleared
  Slot slot_;
  std::uint64_t activeToken_ = 0;  // the token of the run that holds the slot (0: free)
  std::uint64_t nextToken_ = 1;
  std::vector<std::shared_ptr<RunHandle>> runs_;  // every run not yet released
};

}  // namespace kelvara
