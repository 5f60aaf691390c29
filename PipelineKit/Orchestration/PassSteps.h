#pragma once
// The five checkpointed passes (Ingest, Transcribe, Discover, Evaluate, CloudEnhance) as one
// table of steps and one loop over them. The orchestrator's runs drive the whole range, with
// its job records, pause points and replays around each step; the command-line tool's analysis
// and enhancement drive a part of it with no job. Both therefore run the passes with the same
// inputs and report the same progress events.
//
// A step reads the outputs that earlier steps left in the run's state, runs its pass (which
// writes the pass's checkpoint), emits the pass's progress and closing events and leaves its own
// output in the state. A replayed step takes that output from its checkpoint instead. The one
// step with work a replay can find left over is CloudEnhance: with `retryUnenhanced`, the clips
// its checkpoint holds without taglines and cold open are asked for again (see
// CloudEnhancePass::topUp), so a run that met a cloud error can get them without repeating the
// passes that paid for the analysis.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "MLEngine/MLEngineProviding.h"
#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/EvaluatePass.h"
#include "PipelineKit/Passes/MemoryTier.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineProgress.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "VideoEngine/VideoEngineProviding.h"

namespace kelvara {

/// What the steps of one run share: its inputs and the outputs the steps leave.
struct PassRunState {
  LibraryVideo video;
  ContentLanguage language = ContentLanguage::english;
  bool languageConfirmed = false;
  PipelineConfig config;
  /// How many clips go to the enhancement: the first N in the merge's order (only those can be
  /// kept). None: every evaluated clip, in Evaluate's order.
  std::optional<std::int64_t> enhancementLimit;
  bool retryUnenhanced = false;
  std::shared_ptr<LLMServiceProviding> llm;
  std::string enhancementId;  ///< the "X-Enhancement-Id" of the run's cloud requests
  ArtifactStore artifactStore;
  std::shared_ptr<const VideoEngineProviding> videoEngine;
  std::shared_ptr<const MLEngineProviding> mlEngine;
  MemoryTier memoryTier = MemoryTier::standard;
  TranscribePass transcribePass;
  /// Receives every event of the steps, from the threads the passes report on. Never null.
  std::function<void(PipelineProgress)> emit;

  std::optional<TranscribePass::Output> transcript;
  std::optional<DiscoverPass::Output> discovered;  ///< dropped once Evaluate has run
  std::optional<EvaluatePass::Output> evaluated;
  std::optional<CloudEnhancePass::Output> enhanced;
  /// Clips that the retry of the enhancement gave taglines or a cold open in this run, and the
  /// checkpoint as it stood before: `enhanced` holds what they gained, which the checkpoint
  /// takes only for the clips whose files have it (see storeReenhanced).
  std::set<ClipID> reenhanced;
  std::optional<CloudEnhancePass::Output> enhancedBeforeRetry;
};

struct PassStep {
  PassType pass;
  const char* checkpoint;
  std::int64_t schemaVersion;
  /// The passStarted text (and the progress detail of the passes that report none).
  const char* description;
  /// Runs the pass on the state, with its progress and closing events.
  void (*run)(PassRunState&);
  /// Takes the pass's output from its checkpoint; `checked`: refuses a checkpoint whose schema
  /// version is not the current one.
  void (*replay)(PassRunState&, bool checked);
  /// After a replay, whether the step has work left over (then `finish` does it), or null.
  bool (*leftOver)(const PassRunState&);
  void (*finish)(PassRunState&);
};

/// The steps in pipeline order.
std::span<const PassStep> passSteps();
/// The step of an analysis pass (not render).
const PassStep& passStep(PassType pass);

inline constexpr const char* kRenderDescription = "Building your clips\u2026";
inline constexpr const char* kCheckpointExists = "Checkpoint artifact exists";

/// What a driver does around the steps. Every hook may be null.
struct PassLoopHooks {
  /// Whether the step is taken from its checkpoint.
  std::function<bool(PassType)> replayed;
  /// Before each step but the range's first (the job's record of the pass).
  std::function<void(PassType)> record;
  /// Before a step runs: cancellation, pause point, credit estimate.
  std::function<void(PassType)> begin;
  /// Once passStarted is out, before a step runs from scratch: the checkpoints it replaces.
  std::function<void(PassType)> discard;
  /// After each step, replayed or run.
  std::function<void(PassType)> after;
  bool checkedReplays = false;
};

/// Runs the steps from `first` to `last` (both analysis passes) in order. A replayed step emits
/// passSkipped "Checkpoint artifact exists" unless it had work left over; a step that runs is
/// begun, announced with passStarted and run. Errors are the hooks' and the passes' unchanged.
void runPasses(PassRunState& state, PassType first, PassType last, const PassLoopHooks& hooks);

/// Writes the enhancement checkpoint with the retried records of the `delivered` clips (those
/// the retry improved whose files now show it); the other clips keep their records as they
/// were. Nothing when no retry improved a clip.
void storeReenhanced(const PassRunState& state, const std::set<ClipID>& delivered);

/// Removes the checkpoints of `pass` and of every later pass: a pass about to write its own
/// makes those of its followers describe another chain.
void discardCheckpointsFrom(PassType pass, const VideoID& videoId, const ArtifactStore& artifactStore);

}  // namespace kelvara
