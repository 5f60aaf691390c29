#include "PipelineKit/Passes/RenderPass.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "PipelineKit/Passes/internal/UnfinishedWrites.h"
#include "PipelineKit/Storage/BookmarkResolver.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "PipelineKit/internal/ErrorDomain.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"

namespace fs = std::filesystem;

namespace kelvara {
namespace {

using FileName = ArtifactStore::FileName;

// A regular file with at least one byte (a link or an empty file is never a finished output).
bool isFinishedFile(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Start and end of a clip some video can hold: finite, not before zero, the end after the
// start, and no later than 2^53 ticks at timescale 600 (far beyond any recording).
bool usableWindow(double start, double end) {
  constexpr double kLatest = 9007199254740992.0 / 600;
  return std::isfinite(start) && std::isfinite(end) && start >= 0 && end > start && end <= kLatest;
}

using detail::removeQuietly;

// Removes what an earlier, interrupted write of this temporary file left: the file itself and
// the writers' own unfinished files beside it. Only this video's renders write here, and the
// caller holds the video's render lock, so none of them is still being written.
void removeLeftovers(const fs::path& temporary) noexcept {
  removeQuietly(temporary);
  detail::removeUnfinishedWrites(temporary);
}

// Moves a finished temporary file over the final name in one rename (an existing final file is
// replaced atomically).
void moveIntoPlace(const fs::path& temporary, const fs::path& final, const char* what) {
  if (!isFinishedFile(temporary)) {
    throw std::system_error(ENOENT, std::generic_category(), std::string("the renderer wrote no ") + what);
  }
  fs::rename(temporary, final);
}

}  // namespace

std::vector<RenderResult> RenderPass::run(const LibraryVideo& video,
                                          const std::vector<EvaluatePass::EvaluatedCandidate>& candidates,
                                          const CaptionCues& captionSegments, ContentLanguage captionLanguage,
                                          RenderProviding& renderer, const ArtifactStore& artifactStore,
                                          const RenderOptions& options, const std::set<ClipID>& completedClipIds,
                                          const ClipStartHandler& onClipStart, const ClipRenderedHandler& onClipRendered,
                                          Settings settingsRecord) {
  const auto& log = pipelineLog();
  const VideoID& videoId = video.id;
  log.info("Pass 6 [Render] starting for video %s: %ld candidates", videoId.uuidString(),
           static_cast<long>(candidates.size()));
  if (candidates.empty()) {
    log.error("Pass 6 skipped: no candidates to render");
    return {};
  }

  const VideoRenderLock lock(artifactStore, videoId);
  if (settingsRecord == Settings::record) artifactStore.write(options.settings(), FileName::renderSettings, videoId);

  // Pending clips, in the given order. A clip id that is not UUID text is refused here.
  struct Pending {
    const EvaluatePass::EvaluatedCandidate* candidate;
    std::optional<ClipID> clipId;
  };
  std::vector<Pending> pending;
  for (const auto& c : candidates) {
    const auto id = ClipID::parse(c.clipId);
    if (id && completedClipIds.contains(*id)) continue;
    pending.push_back({&c, id});
  }
  const auto total = static_cast<std::int64_t>(candidates.size());
  const auto pendingCount = static_cast<std::int64_t>(pending.size());
  if (pending.empty()) {
    log.info("Pass 6 skipped: all candidates already rendered");
    return {};
  }

  const fs::path source = BookmarkResolver::resolve(video);

  // Normalised audio, once per video. Only a finished normalisation takes the final name.
  const fs::path normalizedAudio = artifactStore.url(FileName::normalizedAudio, videoId);
  bool audioAvailable = isFinishedFile(normalizedAudio);
  if (!audioAvailable) {
    const fs::path temporary = artifactStore.url(temporaryNormalizedAudio, videoId);
    removeLeftovers(temporary);
    try {
      if (platform::translatingCancellation([&] { return renderer.normalizeAudio(source, temporary); })) {
        moveIntoPlace(temporary, normalizedAudio, "normalised audio file");
        audioAvailable = true;
      }
    } catch (...) {
      removeQuietly(temporary);
      throw;
    }
  }

  // Clips render on child tasks, up to the renderer's limit at once; this thread starts them in
  // order and handles each as it finishes, so both callbacks and the result order stay here.
  struct Finished {
    std::size_t index;
    std::optional<RenderResult> rendered;  // the clip's file is in place
    std::exception_ptr error;              // its render or move into place failed
  };
  const std::size_t limit = std::max<std::size_t>(1, renderer.clipsAtOnce());
  const auto audio = audioAvailable ? std::optional<fs::path>(normalizedAudio) : std::nullopt;
  std::vector<std::optional<RenderResult>> slots(pending.size());
  std::mutex mutex;
  std::condition_variable done;
  std::deque<Finished> finished;
  std::map<std::size_t, platform::Task<void>> running;  // declared last: cancelled and joined first
  std::exception_ptr cancellation;
  auto rememberCancellation = [&](std::exception_ptr error) {
    if (!cancellation) cancellation = std::move(error);
    for (auto& [index, task] : running) task.cancel();
  };

  auto start = [&](std::size_t i) {
    const auto& candidate = *pending[i].candidate;
    const auto n = static_cast<std::int64_t>(i);
    if (onClipStart) onClipStart(total - pendingCount + n, total);
    log.info("Rendering clip %ld/%ld: %.*fs-%.*fs", static_cast<long>(n + 1), static_cast<long>(pendingCount), 1,
             candidate.startSeconds, 1, candidate.endSeconds);

    const auto& parsedId = pending[i].clipId;
    if (!parsedId) {
      log.error("Clip %ld/%ld refused: its clip id %s is not a UUID", static_cast<long>(n + 1),
                static_cast<long>(pendingCount), candidate.clipId);
      slots[i] = RenderResult::failed(ClipID::nil(), "The clip id \u201C" + candidate.clipId + "\u201D is not a UUID.");
      return;
    }
    const ClipID clipId = *parsedId;
    // Times come from stored documents: a window no video has is refused with what it was,
    // instead of failing deep in the renderer with an arithmetic error that says nothing.
    if (!usableWindow(candidate.startSeconds, candidate.endSeconds)) {
      char reason[160];
      std::snprintf(reason, sizeof reason, "The clip\u2019s times (%g s to %g s) are not a window of a video.",
                    candidate.startSeconds, candidate.endSeconds);
      log.error("Clip %ld/%ld refused: %s", static_cast<long>(n + 1), static_cast<long>(pendingCount), std::string(reason));
      slots[i] = RenderResult::failed(clipId, reason);
      return;
    }

    RenderCandidate renderCandidate{clipId, candidate.startSeconds, candidate.endSeconds, candidate.taglines,
                                    candidate.coldOpen, {}, captionLanguage};
    if (const auto it = captionSegments.find(clipId); options.captionsEnabled && it != captionSegments.end()) {
      renderCandidate.captionSegments = it->second;
    }
    std::optional<fs::path> cropTrack;
    if (artifactStore.exists(FileName::cropTrack(clipId), videoId)) cropTrack = artifactStore.url(FileName::cropTrack(clipId), videoId);

    running.emplace(i, platform::Task<void>([&, i, clipId, cropTrack, renderCandidate = std::move(renderCandidate)] {
      Finished outcome{i, std::nullopt, nullptr};
      try {
        const fs::path finalRender = artifactStore.url(FileName::render(clipId), videoId);
        const fs::path temporaryRenderPath = artifactStore.url(temporaryRender(clipId), videoId);
        const fs::path still = artifactStore.url(FileName::vstill(clipId), videoId);
        const fs::path temporaryStillPath = artifactStore.url(temporaryStill(clipId), videoId);
        removeLeftovers(temporaryRenderPath);
        renderer.renderClip(source, renderCandidate, cropTrack, audio, options, temporaryRenderPath);
        moveIntoPlace(temporaryRenderPath, finalRender, "clip file");

        std::optional<fs::path> thumbnail;
        std::optional<FramingIssue> verdict;
        removeLeftovers(temporaryStillPath);
        try {
          const auto issue = renderer.renderFramedThumbnail(source, cropTrack, temporaryStillPath,
                                                            renderCandidate.startSeconds, renderCandidate.endSeconds);
          moveIntoPlace(temporaryStillPath, still, "still");
          thumbnail = still;
          verdict = issue;
        } catch (...) {
          log.error("Thumbnail generation failed for clip %s: %s", clipId.uuidString(),
                    platform::localizedDescription(std::current_exception()));
          // The earlier still showed the clip's previous render: it must not pass for this one.
          removeQuietly(temporaryStillPath);
          removeQuietly(still);
        }
        outcome.rendered = RenderResult::rendered(clipId, finalRender, thumbnail, verdict);
      } catch (...) {
        outcome.error = std::current_exception();
      }
      {
        std::lock_guard guard(mutex);
        finished.push_back(std::move(outcome));
      }
      done.notify_one();
    }));
  };

  auto handle = [&](Finished&& outcome) {
    const auto n = static_cast<long>(outcome.index + 1);
    std::exception_ptr error = outcome.error;
    if (outcome.rendered) {
      try {
        if (onClipRendered) onClipRendered(*outcome.rendered);
        slots[outcome.index] = std::move(outcome.rendered);
        log.info("Clip %ld/%ld rendered successfully", n, static_cast<long>(pendingCount));
        return;
      } catch (...) {
        error = std::current_exception();
      }
    }
    if (platform::isCancellation(error) || platform::isCancelled()) {
      rememberCancellation(error);
      return;
    }
    const ClipID clipId = *pending[outcome.index].clipId;
    const auto [domain, code] = detail::errorDomainAndCode(error);
    const std::string description = platform::localizedDescription(error);
    log.error("Clip %ld/%ld render failed: %s [domain=%{public}s code=%ld] source=%{public}s", n,
              static_cast<long>(pendingCount), description, domain, code, source.string());
    // One result per clip: a clip whose recording failed is a failed clip, not a success and a
    // failure at once.
    slots[outcome.index] = RenderResult::failed(clipId, description);
  };

  std::size_t next = 0;
  for (;;) {
    while (!cancellation && running.size() < limit && next < pending.size()) {
      try {
        platform::checkCancellation();
      } catch (...) {
        rememberCancellation(std::current_exception());
        break;
      }
      start(next++);
    }
    if (running.empty()) break;
    // Not a cancellable wait: a cancelled pass still waits for its clips, which see the
    // cancellation themselves, so none is left writing once the pass has ended.
    Finished outcome = [&] {
      std::unique_lock guard(mutex);
      done.wait(guard, [&] { return !finished.empty(); });
      Finished front = std::move(finished.front());
      finished.pop_front();
      return front;
    }();
    running.erase(outcome.index);
    handle(std::move(outcome));
    // A clip's frames and encoder state are freed on many threads; the next clip starts from
    // what the process holds between clips.
    platform::returnFreedMemory();
  }
  if (cancellation) platform::rethrowTranslatingCancellation(cancellation);

  std::vector<RenderResult> results;
  results.reserve(slots.size());
  for (auto& slot : slots) results.push_back(std::move(*slot));

  std::int64_t succeeded = 0;
  for (const auto& r : results) succeeded += r.success ? 1 : 0;
  log.info("Pass 6 [Render] completed: %ld succeeded, %ld failed", static_cast<long>(succeeded),
           static_cast<long>(static_cast<std::int64_t>(results.size()) - succeeded));
  return results;
}

}  // namespace kelvara
