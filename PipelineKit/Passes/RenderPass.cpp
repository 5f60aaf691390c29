#include "PipelineKit/Passes/RenderPass.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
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

// Rethrows a cancellation (in any module's terms, or any failure while the task is cancelled) as
// CancellationError; otherwise returns.
void rethrowIfCancellation(const std::exception_ptr& error) {
  if (platform::isCancellation(error) || platform::isCancelled()) platform::rethrowTranslatingCancellation(error);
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

  std::vector<RenderResult> results;
  results.reserve(pending.size());
  for (std::int64_t i = 0; i < pendingCount; ++i) {
    const auto& candidate = *pending[static_cast<std::size_t>(i)].candidate;
    platform::checkCancellation();
    if (onClipStart) onClipStart(total - pendingCount + i, total);
    log.info("Rendering clip %ld/%ld: %.*fs-%.*fs", static_cast<long>(i + 1), static_cast<long>(pendingCount), 1,
             candidate.startSeconds, 1, candidate.endSeconds);

    const auto& parsedId = pending[static_cast<std::size_t>(i)].clipId;
    if (!parsedId) {
      log.error("Clip %ld/%ld refused: its clip id %s is not a UUID", static_cast<long>(i + 1),
                static_cast<long>(pendingCount), candidate.clipId);
      results.push_back(RenderResult::failed(ClipID::nil(), "The clip id \u201C" + candidate.clipId + "\u201D is not a UUID."));
      continue;
    }
    const ClipID clipId = *parsedId;
    // Times come from stored documents: a window no video has is refused with what it was,
    // instead of failing deep in the renderer with an arithmetic error that says nothing.
    if (!usableWindow(candidate.startSeconds, candidate.endSeconds)) {
      char reason[160];
      std::snprintf(reason, sizeof reason, "The clip\u2019s times (%g s to %g s) are not a window of a video.",
                    candidate.startSeconds, candidate.endSeconds);
      log.error("Clip %ld/%ld refused: %s", static_cast<long>(i + 1), static_cast<long>(pendingCount), std::string(reason));
      results.push_back(RenderResult::failed(clipId, reason));
      continue;
    }

    RenderCandidate renderCandidate{clipId, candidate.startSeconds, candidate.endSeconds, candidate.taglines,
                                    candidate.coldOpen, {}, captionLanguage};
    if (const auto it = captionSegments.find(clipId); options.captionsEnabled && it != captionSegments.end()) {
      renderCandidate.captionSegments = it->second;
    }

    std::optional<fs::path> cropTrack;
    if (artifactStore.exists(FileName::cropTrack(clipId), videoId)) cropTrack = artifactStore.url(FileName::cropTrack(clipId), videoId);
    const fs::path finalRender = artifactStore.url(FileName::render(clipId), videoId);
    const fs::path temporaryRenderPath = artifactStore.url(temporaryRender(clipId), videoId);
    const fs::path still = artifactStore.url(FileName::vstill(clipId), videoId);
    const fs::path temporaryStillPath = artifactStore.url(temporaryStill(clipId), videoId);
    removeLeftovers(temporaryRenderPath);

    bool appended = false;
    try {
      renderer.renderClip(source, renderCandidate, cropTrack,
                          audioAvailable ? std::optional<fs::path>(normalizedAudio) : std::nullopt, options,
                          temporaryRenderPath);
      moveIntoPlace(temporaryRenderPath, finalRender, "clip file");

      std::optional<fs::path> thumbnail;
      std::optional<FramingIssue> verdict;
      removeLeftovers(temporaryStillPath);
      try {
        const auto issue = renderer.renderFramedThumbnail(source, cropTrack, temporaryStillPath, candidate.startSeconds,
                                                          candidate.endSeconds);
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

      results.push_back(RenderResult::rendered(clipId, finalRender, thumbnail, verdict));
      appended = true;
      if (onClipRendered) onClipRendered(results.back());
      log.info("Clip %ld/%ld rendered successfully", static_cast<long>(i + 1), static_cast<long>(pendingCount));
    } catch (...) {
      const auto error = std::current_exception();
      rethrowIfCancellation(error);
      const auto [domain, code] = detail::errorDomainAndCode(error);
      const std::string description = platform::localizedDescription(error);
      log.error("Clip %ld/%ld render failed: %s [domain=%{public}s code=%ld] source=%{public}s", static_cast<long>(i + 1),
                static_cast<long>(pendingCount), description, domain, code, source.string());
      // One result per clip: a clip whose recording failed is a failed clip, not a success and
      // a failure at once.
      if (appended) results.pop_back();
      results.push_back(RenderResult::failed(clipId, description));
    }
    // A clip's frames and encoder state are freed on many threads; the next clip starts from
    // what the process holds between clips.
    platform::returnFreedMemory();
  }

  std::int64_t succeeded = 0;
  for (const auto& r : results) succeeded += r.success ? 1 : 0;
  log.info("Pass 6 [Render] completed: %ld succeeded, %ld failed", static_cast<long>(succeeded),
           static_cast<long>(static_cast<std::int64_t>(results.size()) - succeeded));
  return results;
}

}  // namespace kelvara
