/*
 * Builds each clip's caption cues in three steps: windows are sorted into reused files and a
 * pending list, the pending texts go out in concurrent requests, and the answers are folded and
 * written one clip at a time. Answers meet their clips again through maps keyed by the clip id's
 * text, so the order in which they arrive does not matter. windowText() makes the text that is
 * sent, while the segments behind it are kept to give the returned lines their times. document()
 * and reusableDocument() are the two ends of one file format and must change together.
 */
#include "PipelineKit/Services/CaptionService.h"

#include <cmath>
#include <exception>
#include <utility>

#include "MLEngine/Transcript/CaptionLineLocator.h"
#include "MLEngine/Transcript/ClipWindowSegments.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/BoundedConcurrentMap.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"

namespace kelvara {
namespace {

using platform::Json;
namespace json = platform::json;

// Two files describe the same window when their bounds agree to a microsecond (the bounds
// travel through JSON and the database as doubles; this only absorbs their last digits).
constexpr double kWindowTolerance = 1e-6;

// Picks the separator in windowText(): languages named here are joined with nothing, every other
// value with one blank.
bool isUnspaced(ContentLanguage language) {
  return language == ContentLanguage::chinese || language == ContentLanguage::traditionalChinese ||
         language == ContentLanguage::japanese;
}

// A clip that has to be rebuilt. The segments stay beside the text because the locator needs them
// once more, after the answers are in, to turn lines into times.
struct Pending {
  CaptionService::ClipWindow clip;
  std::vector<TranscriptSegment> windowSegments;
  std::string text;
};

// One restore-punctuation request's outcome: the batch, or the clip ids it carried and why it failed.
struct RestoreChunkOutcome {
  // When set, the request itself succeeded, though single clips in it may still lack lines; when
  // empty, the two fields below tell which clips failed and why.
  std::optional<LLMRestorePunctBatch> batch;
  std::vector<std::string> failedClipIds;
  std::string failureReason;
};

}  // namespace

Json CaptionService::document(const ClipCaptionArtifact& artifact, const ClipWindow& window) {
  Json j = artifact.toJson();
  // JSON has no NaN or infinity. A window with such a bound is left unrecorded, so
  // reusableDocument() finds nothing to compare and the clip is rebuilt on the next call.
  if (std::isfinite(window.startSeconds) && std::isfinite(window.endSeconds)) {
    j["clipWindow"] = Json{{"startSeconds", window.startSeconds}, {"endSeconds", window.endSeconds}};
  }
  return j;
}

std::optional<ClipCaptionArtifact> CaptionService::reusableDocument(const ArtifactStore& artifactStore,
                                                                   const VideoID& videoId,
                                                                   const ClipWindow& window) noexcept {
  // A missing file, broken JSON or an absent bound all end as "no reuse", which merely costs a
  // rebuild. Nothing may escape, as the method is noexcept.
  try {
    const Json j = artifactStore.readJson(ArtifactStore::FileName::captions(window.clipId), videoId);
    auto artifact = ClipCaptionArtifact::fromJson(j);
    // A file with a failure reason decodes well but holds no usable captions; reusing it would
    // make one outage permanent for the clip.
    if (artifact.schemaVersion != ClipCaptionArtifact::currentSchemaVersion || artifact.failureReason) return std::nullopt;
    const auto recorded = j.find("clipWindow");
    if (recorded == j.end() || !recorded->is_object()) return std::nullopt;
    const double start = json::require<double>(*recorded, "startSeconds");
    const double end = json::require<double>(*recorded, "endSeconds");
    // Written as a negated <= so that a NaN difference also rejects the file. A recorded start of
    // 12.5 against 12.5000004 differs by 4e-7 and passes; against 12.51 it does not.
    if (!(std::abs(start - window.startSeconds) <= kWindowTolerance) || !(std::abs(end - window.endSeconds) <= kWindowTolerance)) {
      return std::nullopt;
    }
    return artifact;
  } catch (...) {
    return std::nullopt;
  }
}

std::string CaptionService::windowText(const std::vector<TranscriptSegment>& windowSegments, ContentLanguage language) {
  const std::string separator = isUnspaced(language) ? "" : " ";
  std::string text;
  // A flag and not text.empty(), so a separator follows even an empty first piece.
  bool first = true;
  auto append = [&](const std::string& piece) {
    if (!first) text += separator;
    text += piece;
    first = false;
  };
  for (const auto& segment : windowSegments) {
    // Tokens and segments are joined by the same separator, so their borders vanish: tokens "so",
    // "we" followed by a segment "go" without tokens give "so we go".
    if (segment.tokens.empty()) {
      append(segment.text);
    } else {
      std::string joined;
      for (std::size_t i = 0; i < segment.tokens.size(); ++i) {
        if (i > 0) joined += separator;
        joined += segment.tokens[i].text;
      }
      append(joined);
    }
  }
  return text;
}

CaptionService::CaptionCues CaptionService::buildCaptions(const std::vector<ClipWindow>& windows, ContentLanguage language,
                                                          const std::vector<TranscriptSegment>& transcriptSegments,
                                                          const std::shared_ptr<LLMServiceProviding>& llmService,
                                                          const ArtifactStore& artifactStore, const VideoID& videoId,
                                                          const std::optional<std::string>& enhancementId) {
  const auto& log = pipelineLog();
  CaptionCues result;
  std::vector<Pending> pending;
  for (const auto& window : windows) {
    if (auto reused = reusableDocument(artifactStore, videoId, window)) {
      result[window.clipId] = std::move(reused->cues);
      continue;
    }
    auto windowSegments = ClipWindowSegments::segments(transcriptSegments, window.startSeconds, window.endSeconds);
    std::string text = windowText(windowSegments, language);
    // The text must be built before this line, which moves the segments away.
    pending.push_back({window, std::move(windowSegments), std::move(text)});
  }
  // When every clip was reused, neither the service nor the render lock is touched.
  if (pending.empty()) return result;

  std::map<std::string, std::vector<LLMCaptionLine>> linesByClip;
  std::map<std::string, std::string> failures;
  std::optional<std::string> requestId;
  if (llmService && llmService->isConfigured()) {
    std::vector<std::vector<LLMRestorePunctInput>> chunks;
    for (const auto& p : pending) {
      // A clip without text is not sent but stays in pending, so it still gets its file and its
      // entry in the result.
      if (p.text.empty()) continue;
      // The empty() test must come first, as back() needs an element. Five clips with text make
      // chunks of 2, 2 and 1.
      if (chunks.empty() || chunks.back().size() == clipsPerRequest) chunks.emplace_back();
      chunks.back().emplace_back(p.clip.clipId.uuidString(), p.text, language);
    }
    const auto outcomes = platform::boundedConcurrentMap(chunks, requestsInFlight, [&](const std::vector<LLMRestorePunctInput>& chunk) {
      RestoreChunkOutcome outcome;
      // A failed request becomes a value here, so the answers of the other chunks still count.
      try {
        outcome.batch = llmService->restorePunctuation(chunk, enhancementId);
      } catch (...) {
        const auto error = std::current_exception();
        // A request stopped by the run's cancellation is no caption failure: the call leaves.
        if (platform::isCancellation(error) || platform::isCancelled()) platform::rethrowTranslatingCancellation(error);
        for (const auto& input : chunk) outcome.failedClipIds.push_back(input.clipId);
        outcome.failureReason = "batch_failed: " + platform::localizedDescription(error);
      }
      return outcome;
    });
    // Catches a cancellation that no request noticed, such as one arriving after the last answer,
    // before any file is written.
    platform::checkCancellation();
    for (const auto& outcome : outcomes) {
      if (outcome.batch) {
        requestId = outcome.batch->requestId;
        for (const auto& r : outcome.batch->results) {
          if (r.lines) {
            linesByClip[r.clipId] = *r.lines;
          } else {
            failures[r.clipId] = r.degradedReason.value_or("degraded");
          }
        }
      } else {
        for (const auto& id : outcome.failedClipIds) failures[id] = outcome.failureReason;
        log.error("CaptionService: restore-punctuation chunk failed (%ld clips): %s; those clips export without body subtitles",
                  static_cast<long>(outcome.failedClipIds.size()), outcome.failureReason);
      }
    }
  }

  // rerender() calls in with this video's lock already held, so that path relies on the lock
  // admitting a nested hold. For a caller without it, the requests above run unlocked and only the
  // writes are covered.
  const VideoRenderLock lock(artifactStore, videoId);
  for (const auto& p : pending) {
    const std::string clipText = p.clip.clipId.uuidString();
    std::vector<TranscriptSegment> cues;
    CaptionTiming timing = CaptionTiming::none;
    std::optional<std::string> failureReason;
    // Lines win over a recorded failure: the failures map is consulted only for a clip that has no
    // lines. The locators are tried from exact to rough, and timing stays none when neither can
    // place them.
    if (const auto lines = linesByClip.find(clipText); lines != linesByClip.end()) {
      if (auto anchored = CaptionLineLocator::anchoredSegments(lines->second, p.windowSegments, language)) {
        cues = std::move(*anchored);
        timing = CaptionTiming::anchored;
      } else if (auto estimated = CaptionLineLocator::estimatedSegments(lines->second, p.windowSegments, language)) {
        cues = std::move(*estimated);
        timing = CaptionTiming::estimated;
        log.error("CaptionService: clip %s caption timing estimated (sources did not tile ASR tokens)", clipText);
      } else {
        failureReason = "empty_window";
        log.error("CaptionService: clip %s caption has lines but no usable body window; exports without body subtitles",
                  clipText);
      }
    } else {
      const auto failure = failures.find(clipText);
      failureReason = failure != failures.end() ? failure->second : std::string("llm_unavailable");
      log.error("CaptionService: clip %s caption unavailable (%s); exports without body subtitles", clipText, *failureReason);
    }
    const ClipCaptionArtifact artifact(clipText, language, cues, timing, failureReason, requestId);
    artifactStore.writeJson(document(artifact, p.clip), ArtifactStore::FileName::captions(p.clip.clipId), videoId);
    // Moved only now, because the artifact above is built from cues. A failing write leaves the
    // loop before this point, and the caller then gets no result at all.
    result[p.clip.clipId] = std::move(cues);
  }
  return result;
}

}  // namespace kelvara
