/*
 * Runs the analysis passes from a table in which each row knows how to run its pass or reload its
 * result. Data travels through PassRunState: a step fills a field that later steps dereference
 * without a test, so a range that starts midway needs the earlier fields already set. runPasses()
 * picks run, replay or finish for each step and calls the driver's hooks around it. A retried
 * enhancement stays in the state until storeReenhanced() merges the delivered clips into the
 * checkpoint.
 */
#include "PipelineKit/Orchestration/PassSteps.h"

#include <map>
#include <stdexcept>

#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/Passes/IngestPass.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

namespace {

using FileName = ArtifactStore::FileName;

constexpr const char* kServiceUnavailable = "LLM service unavailable";
constexpr const char* kDiscoverDefaultDetail = "Looking for the magic\u2026";

// Ingest reports named sub-steps and no fraction, so each one maps to a fixed position on the
// progress bar.
double ingestFraction(IngestPass::IngestSubStep step) {
  switch (step) {
    case IngestPass::IngestSubStep::importingVideo: return 0.1;
    case IngestPass::IngestSubStep::extractingFullAudio: return 0.6;
    case IngestPass::IngestSubStep::writingArtifact: return 0.95;
  }
  return 0;
}

// The schema version comes from the output type itself, so a replay names just its type and file.
template <class T>
T readCheckpoint(const PassRunState& state, const char* file, bool checked) {
  if (checked) return state.artifactStore.readVersioned<T>(file, state.video.id, T::currentSchemaVersion);
  return state.artifactStore.read<T>(file, state.video.id);
}

void runIngest(PassRunState& s) {
  // The callback gets its own copy of the emitter and so holds no reference to the run's state.
  const auto emit = s.emit;
  IngestPass::run(s.video, *s.videoEngine, s.artifactStore, [emit](IngestPass::IngestSubStep step) {
    emit(progress::PassProgress{PassType::ingest, ingestFraction(step), std::string(IngestPass::progressLabel(step))});
  });
  s.emit(progress::PassCompleted{PassType::ingest});
}
void replayIngest(PassRunState& s, bool checked) {
  // Ingest leaves no output in the state, so the value is dropped; the read still applies the
  // schema check when one is asked for.
  readCheckpoint<IngestPass::Output>(s, FileName::pass1Metadata, checked);
}

void runTranscribe(PassRunState& s) {
  const auto emit = s.emit;
  const std::string detail = passStep(PassType::transcribe).description;
  s.transcript = s.transcribePass.run(s.video.id, s.language, s.languageConfirmed, *s.mlEngine, s.artifactStore,
                                      [emit, detail](double fraction) {
                                        emit(progress::PassProgress{PassType::transcribe, fraction, detail});
                                      });
  s.emit(progress::PassCompleted{PassType::transcribe});
}
void replayTranscribe(PassRunState& s, bool checked) {
  s.transcript = readCheckpoint<TranscribePass::Output>(s, FileName::pass2Transcript, checked);
}

void runDiscover(PassRunState& s) {
  const auto emit = s.emit;
  // Needs the transcript in the state, from a run or a replay of Transcribe.
  s.discovered = DiscoverPass::run(s.video, *s.transcript, *s.mlEngine, s.artifactStore, s.memoryTier, s.config, s.llm,
                                   s.enhancementId, [emit](double fraction, const std::optional<std::string>& detail) {
                                     emit(progress::PassProgress{PassType::discover, fraction,
                                                                 detail.value_or(kDiscoverDefaultDetail)});
                                   });
  // Sent before the closing event, and only when the pass really runs; a replay does not announce
  // the count again.
  s.emit(progress::CandidateFound{static_cast<std::int64_t>(s.discovered->candidates.size())});
  s.emit(progress::PassCompleted{PassType::discover});
}
void replayDiscover(PassRunState& s, bool checked) {
  s.discovered = readCheckpoint<DiscoverPass::Output>(s, FileName::pass3Candidates, checked);
}

void runEvaluate(PassRunState& s) {
  const auto emit = s.emit;
  const std::string detail = passStep(PassType::evaluate).description;
  s.evaluated = EvaluatePass::run(s.video, *s.discovered, s.artifactStore, [emit, detail](double fraction) {
    emit(progress::PassProgress{PassType::evaluate, fraction, detail});
  });
  // Evaluate is the last reader of the candidates, so they are released here. Running Evaluate
  // again on the same state needs them set anew.
  s.discovered.reset();
  s.emit(progress::PassCompleted{PassType::evaluate});
}
void replayEvaluate(PassRunState& s, bool checked) {
  s.evaluated = readCheckpoint<EvaluatePass::Output>(s, FileName::pass4Evaluated, checked);
  s.discovered.reset();
}

CloudEnhancePass::CloudErrorHandler cloudErrors(const PassRunState& s) {
  const auto emit = s.emit;
  return [emit](const std::string& message) { emit(progress::CloudError{message}); };
}

void runCloudEnhance(PassRunState& s) {
  // With a limit of 4 and ten evaluated clips, at most four are sent, which takes two requests
  // instead of five.
  const auto& evaluated = s.evaluated->evaluatedCandidates;
  // Only the clips the merge can keep are sent (one cloud request per two clips).
  s.enhanced = CloudEnhancePass::run(
      s.video, s.enhancementLimit ? PipelineOrchestrator::clipsWithinTarget(evaluated, *s.enhancementLimit) : evaluated,
      s.llm, s.artifactStore, s.enhancementId, cloudErrors(s));
  // An empty result means that the step was skipped, so PassSkipped can follow a PassStarted
  // already sent.
  if (s.enhanced) {
    s.emit(progress::PassCompleted{PassType::cloudEnhance});
  } else {
    s.emit(progress::PassSkipped{PassType::cloudEnhance, kServiceUnavailable});
  }
}
void replayCloudEnhance(PassRunState& s, bool checked) {
  s.enhanced = readCheckpoint<CloudEnhancePass::Output>(s, FileName::pass5CloudEnhanced, checked);
}
bool cloudEnhanceLeftOver(const PassRunState& s) {
  // The tests go from cheap to costly and guard the dereferences after them. Without a configured
  // service nothing counts as left over, and the replayed result stands.
  return s.retryUnenhanced && s.enhanced && s.llm && s.llm->isConfigured() &&
         !CloudEnhancePass::unenhancedClips(*s.enhanced).empty();
}
void finishCloudEnhance(PassRunState& s) {
  // Relies on cloudEnhanceLeftOver() having found an enhancement in the state, and on Evaluate's
  // output being there too.
  auto outcome = CloudEnhancePass::topUp(s.video, s.evaluated->evaluatedCandidates, *s.enhanced, s.llm, s.artifactStore,
                                         s.enhancementId, cloudErrors(s));
  for (const auto& id : outcome.improved) {
    if (const auto clip = ClipID::parse(id)) s.reenhanced.insert(*clip);
  }
  // The old document is moved aside before the new one replaces it, because storeReenhanced()
  // needs both.
  s.enhancedBeforeRetry = std::move(s.enhanced);
  s.enhanced = std::move(outcome.output);
  s.emit(progress::PassCompleted{PassType::cloudEnhance});
}

// Rows must stand in the order of the PassType values: the loop follows the table, while ranges
// compare the enum. A row with a leftOver function needs a finish function as well.
constexpr PassStep kSteps[] = {
    {PassType::ingest, FileName::pass1Metadata, IngestPass::Output::currentSchemaVersion, "Warming up\u2026", runIngest,
     replayIngest, nullptr, nullptr},
    {PassType::transcribe, FileName::pass2Transcript, TranscribePass::Output::currentSchemaVersion,
     "Watching your video\u2026", runTranscribe, replayTranscribe, nullptr, nullptr},
    {PassType::discover, FileName::pass3Candidates, DiscoverPass::Output::currentSchemaVersion,
     "Hunting for highlights\u2026", runDiscover, replayDiscover, nullptr, nullptr},
    {PassType::evaluate, FileName::pass4Evaluated, EvaluatePass::Output::currentSchemaVersion, "Picking the best\u2026",
     runEvaluate, replayEvaluate, nullptr, nullptr},
    {PassType::cloudEnhance, FileName::pass5CloudEnhanced, CloudEnhancePass::Output::currentSchemaVersion,
     "Adding finishing touches\u2026", runCloudEnhance, replayCloudEnhance, cloudEnhanceLeftOver, finishCloudEnhance},
};

int order(PassType pass) { return static_cast<int>(pass); }

}  // namespace

std::span<const PassStep> passSteps() { return kSteps; }

const PassStep& passStep(PassType pass) {
  for (const auto& step : kSteps) {
    if (step.pass == pass) return step;
  }
  throw std::invalid_argument("the render pass has no checkpointed step");
}

void storeReenhanced(const PassRunState& state, const std::set<ClipID>& delivered) {
  if (state.reenhanced.empty() || !state.enhancedBeforeRetry || !state.enhanced) return;
  // The map points into state.enhanced, which stays unchanged during this call.
  std::map<std::string, const CloudEnhancePass::EnhancedCandidateOutput*> retried;
  for (const auto& record : state.enhanced->enhancedCandidates) retried.emplace(record.clipId, &record);
  // Starting from the document before the retry keeps its record order and the records of clips
  // that were not delivered.
  CloudEnhancePass::Output document = *state.enhancedBeforeRetry;
  bool changed = false;
  for (auto& record : document.enhancedCandidates) {
    const auto clip = ClipID::parse(record.clipId);
    const auto found = retried.find(record.clipId);
    // If the retry improved clips A and B but only A was delivered, A's record is replaced and B
    // keeps its old one, so a later retry can still find B unenhanced.
    if (!clip || !delivered.contains(*clip) || !state.reenhanced.contains(*clip) || found == retried.end()) continue;
    record = *found->second;
    changed = true;
  }
  if (changed) state.artifactStore.write(document, FileName::pass5CloudEnhanced, state.video.id);
}

void discardCheckpointsFrom(PassType pass, const VideoID& videoId, const ArtifactStore& artifactStore) {
  for (const auto& step : kSteps) {
    // From Discover, for example, this removes the Discover, Evaluate and CloudEnhance checkpoints
    // and keeps those of Ingest and Transcribe.
    if (order(step.pass) >= order(pass)) artifactStore.remove(step.checkpoint, videoId);
  }
}

void runPasses(PassRunState& state, PassType first, PassType last, const PassLoopHooks& hooks) {
  for (const auto& step : kSteps) {
    // Both ends are included; if first comes after last, no step runs.
    if (order(step.pass) < order(first) || order(step.pass) > order(last)) continue;
    if (step.pass != first && hooks.record) hooks.record(step.pass);
    // Without a replayed hook, each step in the range runs from scratch.
    const bool replayed = hooks.replayed && hooks.replayed(step.pass);
    if (replayed) step.replay(state, hooks.checkedReplays);
    // Asked after the replay because the test reads the output that the replay has just put in the
    // state.
    const bool leftOver = replayed && step.leftOver && step.leftOver(state);
    if (replayed && !leftOver) {
      state.emit(progress::PassSkipped{step.pass, kCheckpointExists});
    } else {
      if (hooks.begin) hooks.begin(step.pass);
      state.emit(progress::PassStarted{step.pass, step.description});
      // Finishing builds on the existing checkpoint, so the discard hook is not called on this
      // path; a full run calls it before the pass writes its new file.
      if (leftOver) {
        step.finish(state);
      } else {
        if (hooks.discard) hooks.discard(step.pass);
        step.run(state);
      }
      // What the pass freed goes back before the next one allocates its own working set.
      platform::returnFreedMemory();
    }
    if (hooks.after) hooks.after(step.pass);
  }
}

}  // namespace kelvara
