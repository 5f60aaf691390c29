#pragma once
// Body captions per clip: the clip's part of the on-device transcript, punctuated and broken
// into display lines by the cloud service, laid back onto the transcript's word times, and kept
// as "captions_<clip>.json" in the video's artifact folder (ClipCaptionArtifact, schema 7).
//
// buildCaptions(), per window in the given order:
//   - reuse: a file that decodes at schema 7, has no failure reason and was made for this very
//     window is reused as it stands (no request, not rewritten);
//   - otherwise the clip is rebuilt: its transcript cut to the window (ClipWindowSegments), its
//     text joined without blanks for Chinese and Japanese and with one blank otherwise; the
//     clips with text go to "v1/restore-punctuation" two per request, at most two requests in
//     flight (boundedConcurrentMap); a clip's lines are placed exactly on the spoken words when
//     they match them letter for letter (timing "anchored"), else spread over the window by
//     length ("estimated"), else it gets no cues ("empty_window"). A clip without lines gets no
//     cues and a failure reason: the service's reason, "degraded", "batch_failed: <error>" for a
//     request that failed, or "llm_unavailable" (no service, not configured, no text, or no
//     successful answer named it). Every rebuilt clip's file is written, also a failed one (the
//     next call retries it).
//
// The window a file was made for is recorded beside the document's own keys, as
// "clipWindow": {"startSeconds", "endSeconds"} (seconds of source time). Readers of the caption
// document ignore keys they do not know, so the file stays what they expect; the reuse rule reads
// the window so that captions are rebuilt when a clip's window has moved (an extended clip would
// otherwise have no captions in its new part). A file without a recorded window is rebuilt.
//
// Contract
// - Blocking; runs on the calling thread, which reads the existing files, folds the answers and
//   writes the files, in sequence, after every request has ended. Only the requests run
//   concurrently, as child tasks of the caller (cancelled with it).
// - Result: one entry per window: its cues (possibly empty).
// - Errors: only a failing write of a caption file (the files of the clips before it stay
//   written, those after it are not). Cloud trouble never fails the call.
// - Cancellation of the calling task: a request ended by it does not count as a failed request;
//   the call leaves with CancellationError and writes nothing, so no file records a
//   cancellation as a caption failure.
// - The writes hold the video's render lock (Storage/VideoRenderLock.h): a re-render and a run
//   never write a video's caption files at the same time.
// - Logs (error, "PipelineKit"): "CaptionService: restore-punctuation chunk failed (%ld clips):
//   %s; those clips export without body subtitles", "CaptionService: clip %s caption timing
//   estimated (sources did not tile ASR tokens)", "CaptionService: clip %s caption has lines but
//   no usable body window; exports without body subtitles", "CaptionService: clip %s caption
//   unavailable (%s); exports without body subtitles".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Json/Json.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

struct CaptionService {
  /// A clip's time range in seconds of source time.
  struct ClipWindow {
    ClipID clipId;
    double startSeconds = 0;
    double endSeconds = 0;
  };

  using CaptionCues = std::map<ClipID, std::vector<TranscriptSegment>>;

  /// Two clips per request, two requests in flight.
  static constexpr std::size_t clipsPerRequest = 2;
  static constexpr int requestsInFlight = 2;

  static CaptionCues buildCaptions(const std::vector<ClipWindow>& windows, ContentLanguage language,
                                   const std::vector<TranscriptSegment>& transcriptSegments,
                                   const std::shared_ptr<LLMServiceProviding>& llmService,
                                   const ArtifactStore& artifactStore, const VideoID& videoId,
                                   const std::optional<std::string>& enhancementId);

  /// The document as written: the artifact's keys plus "clipWindow" (left out when a bound is
  /// not finite).
  static platform::Json document(const ClipCaptionArtifact& artifact, const ClipWindow& window);
  /// The clip's existing file when it may be reused for this window (see above), else none.
  static std::optional<ClipCaptionArtifact> reusableDocument(const ArtifactStore& artifactStore, const VideoID& videoId,
                                                             const ClipWindow& window) noexcept;
  /// The window text: token texts (else the segment's text) joined without blanks for Chinese
  /// and Japanese, with one blank otherwise.
  static std::string windowText(const std::vector<TranscriptSegment>& windowSegments, ContentLanguage language);
};

}  // namespace kelvara
