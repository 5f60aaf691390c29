// TranscribePass's spoken-language probe: a 30-second sample of the audio, asked of the speech
// engine, raced against a time limit.

#include <algorithm>
#include <exception>

#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/Passes/internal/TemporaryFolder.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {

std::pair<double, double> TranscribePass::probeSampleRange(double duration) {
  // A tenth of the way in, but never so late that fewer than 30 seconds remain.
  if (duration > probeSampleSeconds) {
    const double start = std::min(0.1 * duration, duration - probeSampleSeconds);
    return {start, start + probeSampleSeconds};
  }
  return {0.0, std::max(duration, 1.0)};
}

std::optional<ContentLanguage> TranscribePass::detectSampleLanguage(const std::filesystem::path& audioURL,
                                                                    double duration,
                                                                    const MLEngineProviding& mlEngine) const {
  try {
    detail::TemporaryFolder folder("kelvara-langprobe-");
    const auto [start, end] = probeSampleRange(duration);
    const std::filesystem::path sample = folder.path() / "sample.m4a";
    media.exportRange(audioURL, sample, start, end);
    return mlEngine.detectLanguage(sample);
  } catch (...) {
    // Best effort: whatever went wrong (a cancellation included) only means no answer.
    pipelineLog().info("Pre-ASR language probe skipped (best-effort): %{public}s",
                       platform::localizedDescription(std::current_exception()));
    return std::nullopt;
  }
}

std::optional<ContentLanguage> TranscribePass::probeLanguage(const std::filesystem::path& audioURL, double duration,
                                                             const MLEngineProviding& mlEngine) const {
  platform::TaskGroup<std::optional<ContentLanguage>> group;
  group.addTask([&] { return detectSampleLanguage(audioURL, duration, mlEngine); });
  group.addTask([limit = probeTimeLimit]() -> std::optional<ContentLanguage> {
    try {
      platform::sleepFor(limit);
    } catch (const CancellationError&) {
      // The detection answered first.
    }
    return std::nullopt;
  });
  // The first child to end decides; the group's destructor cancels the other and waits for it,
  // so the sample's folder is gone before transcription starts. Neither child throws.
  std::optional<ContentLanguage> answer;
  if (auto first = group.next(); first && first->ok()) answer = first->get();
  group.cancelAll();
  while (group.next()) {
  }
  platform::checkCancellation();
  return answer;
}

}  // namespace kelvara
