/*
 * Runs the transcription pass from the stored audio to the stored transcript, and converts the
 * transcript and its checkpoint to and from JSON. Control goes through a length check, an optional
 * language probe, transcription in one call or in pieces, and a script check, and each stage can
 * end the run with an error before anything is written as the final transcript. Audio is reached
 * only through the replaceable media member, whose default implementation is also here. The
 * transcript is written before the checkpoint is removed, an order that resuming depends on.
 */
#include "PipelineKit/Passes/TranscribePass.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "SharedModels/Transcript/TranscriptScriptProfile.h"
#include "VideoEngine/AudioExtractor.h"

namespace kelvara {

using platform::Json;
namespace json = platform::json;

namespace {

// The groups the probe's answer is compared by; none marks languages for which a mismatch is never
// declared.
enum class Family { english, chinese, none };

Family familyOf(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return Family::english;
    case ContentLanguage::chinese:
    case ContentLanguage::traditionalChinese: return Family::chinese;
    case ContentLanguage::japanese:
    case ContentLanguage::korean: return Family::none;
  }
  // The switch has no default, so a compiler can warn when a new language is not handled; this
  // return covers a value outside the enumerators.
  return Family::none;
}

// Only English heard for a Chinese choice, or Chinese heard for an English one, contradicts it.
bool contradicts(ContentLanguage chosen, ContentLanguage detected) {
  const Family a = familyOf(chosen);
  const Family b = familyOf(detected);
  // Both Chinese variants share a family, so one heard for the other passes. Japanese chosen with
  // English heard passes as well, because one side is none.
  return a != Family::none && b != Family::none && a != b;
}

}  // namespace

// --- Records ----------------------------------------------------------------------------------

Json TranscribePass::Output::toJson() const {
  // The key names must stay equal to those fromJson requires, or stored transcripts can no longer
  // be read.
  return Json{{"schemaVersion", schemaVersion},
              {"videoId", videoId},
              {"language", json::from(language)},
              {"segments", json::from(segments)},
              {"totalDuration", totalDuration}};
}

TranscribePass::Output TranscribePass::Output::fromJson(const Json& j) {
  Output o;
  // The version is taken over without being compared to currentSchemaVersion; this function only
  // insists that the key is there.
  o.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  o.videoId = json::require<std::string>(j, "videoId");
  o.language = json::require<ContentLanguage>(j, "language");
  o.segments = json::require<std::vector<TranscriptSegment>>(j, "segments");
  o.totalDuration = json::require<double>(j, "totalDuration");
  return o;
}

Json TranscribePass::PartialTranscript::toJson() const {
  return Json{{"schemaVersion", schemaVersion},
              {"videoId", videoId},
              {"segmentDurationSeconds", segmentDurationSeconds},
              {"completedSegments", completedSegments},
              {"totalSegments", totalSegments},
              {"language", json::from(language)},
              {"segments", json::from(segments)},
              {"audioDigest", audioDigest}};
}

TranscribePass::PartialTranscript TranscribePass::PartialTranscript::fromJson(const Json& j) {
  PartialTranscript p;
  p.schemaVersion = json::require<std::int64_t>(j, "schemaVersion");
  p.videoId = json::require<std::string>(j, "videoId");
  // Reads the length the checkpoint was made with, replacing the member's default, so that
  // usableCheckpoint can notice a changed piece length.
  p.segmentDurationSeconds = json::require<double>(j, "segmentDurationSeconds");
  p.completedSegments = json::require<std::int64_t>(j, "completedSegments");
  p.totalSegments = json::require<std::int64_t>(j, "totalSegments");
  p.language = json::require<ContentLanguage>(j, "language");
  p.segments = json::require<std::vector<TranscriptSegment>>(j, "segments");
  // A missing digest does not make the read throw; whether the checkpoint may be used is left to
  // the digest comparison in usableCheckpoint.
  p.audioDigest = json::optional<std::string>(j, "audioDigest").value_or("");
  return p;
}

// --- Media ------------------------------------------------------------------------------------

TranscribePass::Media TranscribePass::Media::system() {
  Media m;
  m.loadDuration = [](const std::filesystem::path& audio) { return platform::probeAsset(audio).durationSeconds; };
  m.exportRange = [](const std::filesystem::path& source, const std::filesystem::path& destination, double start,
                     double end) {
    // Times are rounded to ticks of 1/44100 s. A piece's end and the next one's start are the same
    // number of seconds, so they become the same tick and neighbouring pieces neither overlap nor
    // leave a gap.
    constexpr std::int32_t timescale = 44100;
    const auto from = platform::MediaTime::fromSeconds(start, timescale);
    const auto to = platform::MediaTime::fromSeconds(end, timescale);
    // The range takes a start and a length, not a start and an end, hence the subtraction.
    AudioExtractor{}.extractAudio(source, destination, platform::MediaTimeRange{from, to - from});
  };
  return m;
}

// --- The pass ---------------------------------------------------------------------------------

TranscribePass::Output TranscribePass::run(const VideoID& videoId, ContentLanguage language, bool languageConfirmed,
                                           const MLEngineProviding& mlEngine, const ArtifactStore& artifactStore,
                                           const ProgressHandler& progress) const {
  const auto& log = pipelineLog();
  const std::string languageText(platform::toRaw(language));
  log.info("Pass 2 [Transcribe] starting: language=%s", languageText);

  const std::filesystem::path audio = artifactStore.url(ArtifactStore::FileName::audio, videoId);
  // Tested before the duration is loaded, so that absent audio is reported as a missing artifact
  // and not as a media error.
  if (!artifactStore.exists(ArtifactStore::FileName::audio, videoId)) {
    throw PipelineError::artifactMissing(ArtifactStore::FileName::audio, videoId);
  }

  const double duration = platform::translatingCancellation([&] { return media.loadDuration(audio); });
  // An unknown length would make the piece count meaningless.
  if (!std::isfinite(duration) || duration < 0) throw PipelineError::audioExtractionFailed("audio duration unavailable");

  // Confirmation skips only this probe; the script check after transcription still applies. A
  // probe without an answer lets the run go on.
  if (!languageConfirmed) {
    if (const auto detected = probeLanguage(audio, duration, mlEngine); detected && contradicts(language, *detected)) {
      log.error("Pre-ASR language mismatch: selected=%{public}s, detected=%{public}s", languageText,
                std::string(platform::toRaw(*detected)));
      throw PipelineError::transcriptLanguageMismatch(language, *detected);
    }
  }

  std::vector<TranscriptSegment> segments;
  // Exactly 1200 s still goes in one call. This path writes no checkpoint, so an interrupted run
  // starts over, and the engine's own error for silence leaves unchanged.
  if (duration <= singleCallLimitSeconds) {
    segments = platform::translatingCancellation([&] { return mlEngine.transcribe(audio, language, progress); });
  } else {
    segments = transcribeSegmented(audio, videoId, language, duration, mlEngine, artifactStore, progress);
  }
  // Also guards the front() calls further down, which need at least one segment.
  if (segments.empty()) throw PipelineError::noSpeechDetected();

  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += segments[i].text;
  }
  const TranscriptScriptProfile profile(joined);
  // Texts with fewer non-whitespace characters than the minimum are not judged. The separating
  // spaces added above do not count, so they cannot lower the share: 150 matching characters out
  // of 200 give 0.75.
  if (profile.nonWhitespace >= SpokenLanguageHeuristics::minimumLetterCount) {
    const double share = static_cast<double>(profile.count(language)) / static_cast<double>(profile.nonWhitespace);
    if (share < SpokenLanguageHeuristics::minimumScriptShare) {
      log.error("Transcript script mismatch for %{public}s: ratio=%.*f, chars=%ld", languageText, 2, share,
                static_cast<long>(profile.nonWhitespace));
      // No detected language is passed, because the check only shows that the text does not fit
      // the chosen one, not which language it is.
      throw PipelineError::transcriptLanguageMismatch(language, std::nullopt);
    }
  }

  // Scans all segments instead of trusting their order: 5–12 s followed by 3–9 s gives 12 − 3 = 9
  // s, where last end minus first start would give 4.
  double earliest = segments.front().startTime;
  double latest = segments.front().endTime;
  for (const auto& s : segments) {
    earliest = std::min(earliest, s.startTime);
    latest = std::max(latest, s.endTime);
  }
  // The segments are moved out here, so later lines must use output.segments.
  Output output(videoId.uuidString(), language, std::move(segments), latest - earliest);
  // A cancellation that arrived with the recogniser's last progress report stops the pass here:
  // the transcript of a cancelled run is never stored as if the run had gone on.
  platform::checkCancellation();
  // Stored before the checkpoint goes: a run killed between the two steps still has the finished
  // transcript, whereas the reverse order could lose both.
  artifactStore.write(output, ArtifactStore::FileName::pass2Transcript, videoId);
  try {
    artifactStore.remove(ArtifactStore::FileName::pass2TranscriptPartial, videoId);
  } catch (const std::exception&) {
    // The transcript is stored; a checkpoint left behind is only ignored or replaced later.
  }
  log.info("Pass 2 [Transcribe] completed: %ld segments, %.*fs total", static_cast<long>(output.segments.size()), 1,
           output.totalDuration);
  return output;
}

// Rounds up so that a remainder gets its own piece: 2400 s gives 2, 2400.5 s gives 3, and 0 gives
// 0. The duration must be finite, which callers check first.
std::int64_t TranscribePass::pieceCount(double duration) {
  return static_cast<std::int64_t>(std::ceil(duration / segmentDurationSeconds));
}

}  // namespace kelvara
