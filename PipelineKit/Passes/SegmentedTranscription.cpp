// TranscribePass's segmented path: 1200-second pieces, one after another, each moved into
// source time and checkpointed.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "MLEngine/Speech/ASRError.h"
#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/Passes/internal/TemporaryFolder.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Concurrency/Concurrency.h"

namespace kelvara {
namespace {

// The checkpoint to resume from, when there is one that belongs to this audio and language.
// Besides the schema and the language, it must have been made from these very bytes and have
// this audio's piece layout: a checkpoint left by a replaced source re-ingested into the same
// folder describes other sound, and its segments must not be merged into this transcript.
std::optional<TranscribePass::PartialTranscript> usableCheckpoint(const ArtifactStore& store, const VideoID& videoId,
                                                                 ContentLanguage language, std::int64_t pieces,
                                                                 double duration, const std::string& digest) {
  TranscribePass::PartialTranscript checkpoint;
  try {
    // Any std::exception from the read, whether from storage or from parsing, counts as having no
    // checkpoint, so the pass starts at the first piece instead of failing.
    checkpoint = store.read<TranscribePass::PartialTranscript>(ArtifactStore::FileName::pass2TranscriptPartial, videoId);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // fromJson takes the stored version as it finds it, so the comparison has to happen here, before
  // the other fields are relied on.
  if (checkpoint.schemaVersion != TranscribePass::PartialTranscript::currentSchemaVersion) return std::nullopt;
  if (checkpoint.language != language) return std::nullopt;
  if (checkpoint.audioDigest != digest) {
    pipelineLog().info("Checkpoint ignored: it was made from other audio");
    return std::nullopt;
  }
  // A piece number stands for the same stretch of sound only while both the piece length and the
  // piece count match this run's.
  if (checkpoint.segmentDurationSeconds != TranscribePass::segmentDurationSeconds) return std::nullopt;
  if (checkpoint.totalSegments != pieces) return std::nullopt;
  // A count equal to pieces is accepted: a run stopped between its last checkpoint and the storing
  // of the transcript resumes with no piece left to do, and the saved segments are returned as
  // they are.
  if (checkpoint.completedSegments < 0 || checkpoint.completedSegments > pieces) return std::nullopt;
  for (const auto& s : checkpoint.segments) {
    // Written as a negated condition so that a NaN time is refused too, since comparisons with NaN
    // are false. An end up to one second past the audio's length is tolerated.
    if (!(s.startTime >= 0 && s.endTime <= duration + 1.0)) return std::nullopt;
  }
  return checkpoint;
}

// The engine's segment moved by `offset` seconds, under a new id.
TranscriptSegment shifted(const TranscriptSegment& s, double offset) {
  // Segment and token times must move by the same offset, or the words would drift from their
  // segment. In the third piece (offset 2400) a segment at 12.5 s lands at 2412.5 s.
  TranscriptSegment out;
  out.id = Uuid::random();
  out.startTime = s.startTime + offset;
  out.endTime = s.endTime + offset;
  out.text = s.text;
  out.confidence = s.confidence;
  out.tokens.reserve(s.tokens.size());
  for (const auto& t : s.tokens) out.tokens.push_back({t.text, t.startTime + offset, t.endTime + offset});
  return out;
}

}  // namespace

std::string TranscribePass::audioDigest(const std::filesystem::path& audio) {
  std::ifstream in(audio, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + audio.string());
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
  std::uint64_t size = 0;
  std::vector<char> buffer(1 << 20);
  // The last read usually comes up short and sets the stream's fail state, but gcount() still
  // gives the bytes it delivered. They are hashed before the loop condition is tested again.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto n = static_cast<std::size_t>(in.gcount());
    for (std::size_t i = 0; i < n; ++i) {
      // Without the cast, a byte of 0x80 or above would be sign-extended where char is signed, and
      // the digest would differ between platforms.
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 0x100000001b3ULL;
    }
    size += n;
  }
  // Reaching the end of the file sets eofbit and failbit; only badbit means a real read error,
  // which must not yield the digest of a truncated read.
  if (in.bad()) throw std::runtime_error("cannot read " + audio.string());
  char text[64];
  std::snprintf(text, sizeof text, "fnv1a64:%016" PRIx64 ":%" PRIu64, hash, size);
  return text;
}

std::vector<TranscriptSegment> TranscribePass::transcribeSegmented(const std::filesystem::path& audioURL,
                                                                   const VideoID& videoId, ContentLanguage language,
                                                                   double duration, const MLEngineProviding& mlEngine,
                                                                   const ArtifactStore& artifactStore,
                                                                   const ProgressHandler& progress) const {
  const auto& log = pipelineLog();
  // Checked before pieceCount(), because converting NaN or infinity to an integer is undefined.
  // run() makes the same check, but this method can also be called directly.
  if (!std::isfinite(duration) || duration < 0) throw PipelineError::audioExtractionFailed("audio duration unavailable");
  const std::int64_t pieces = pieceCount(duration);

  std::int64_t firstPiece = 0;
  std::vector<TranscriptSegment> collected;
  // Computed once, before any piece is cut; the same value judges the old checkpoint and is
  // stamped on each new one.
  const std::string digest = audioDigest(audioURL);
  if (auto checkpoint = usableCheckpoint(artifactStore, videoId, language, pieces, duration, digest)) {
    // completedSegments counts finished pieces from the first, so it is also the index of the next
    // one: with 2 done, the loop starts at i = 2, which is 2400 s.
    firstPiece = checkpoint->completedSegments;
    collected = std::move(checkpoint->segments);
    log.info("Resuming from checkpoint: %ld/%ld segments (%ld transcript segments so far)", static_cast<long>(firstPiece),
             static_cast<long>(pieces), static_cast<long>(collected.size()));
  }
  log.info("Segmented transcription: %ld segments of %fs each", static_cast<long>(pieces), segmentDurationSeconds);

  detail::TemporaryFolder folder("kelvara-transcribe-");
  for (std::int64_t i = firstPiece; i < pieces; ++i) {
    platform::checkCancellation();
    // Multiplied from the index instead of summed up, so a resumed run cuts at exactly the same
    // places as an uninterrupted one.
    const double offset = static_cast<double>(i) * segmentDurationSeconds;
    const double start = offset;
    // The last piece ends with the audio: for 3000 s the pieces are 0–1200, 1200–2400 and
    // 2400–3000.
    const double end = std::min(start + segmentDurationSeconds, duration);
    log.info("Segment %ld/%ld: %.*fs\u2013%.*fs", static_cast<long>(i + 1), static_cast<long>(pieces), 1, start, 1, end);

    const std::filesystem::path piece = folder.path() / ("seg_" + std::to_string(i) + ".m4a");
    platform::translatingCancellation([&] { media.exportRange(audioURL, piece, start, end); });

    // Stays empty when the caller wants no progress, so the engine is handed an empty handler and
    // not one that would call an empty function.
    ProgressHandler pieceProgress;
    if (progress) {
      pieceProgress = [&progress, i, pieces](double f) {
        // Maps the piece's own fraction onto the whole audio: halfway through the second of three
        // pieces gives (0.5 + 1) / 3 = 0.5.
        progress((f + static_cast<double>(i)) / static_cast<double>(pieces));
      };
    }
    std::vector<TranscriptSegment> found;
    try {
      found = platform::translatingCancellation([&] { return mlEngine.transcribe(piece, language, pieceProgress); });
    } catch (const ASRError& e) {
      // Silence in one piece is normal in long audio, so found stays empty and the piece still
      // counts as done. If every piece is silent, the empty result makes run() throw
      // noSpeechDetected.
      if (e.kind() != ASRError::Kind::noSpeechDetected) throw;
      log.info("Segment %ld/%ld had no speech \u2014 skipping", static_cast<long>(i + 1), static_cast<long>(pieces));
      if (progress) progress(static_cast<double>(i + 1) / static_cast<double>(pieces));
    }
    for (const auto& s : found) collected.push_back(shifted(s, offset));

    // Removing each piece at once keeps the cut audio from piling up on disk. A failure here is
    // ignored, as the folder's own removal follows.
    std::error_code ignored;
    std::filesystem::remove(piece, ignored);

    // Each checkpoint carries all segments so far, not just this piece's. Count and segments go
    // out in the same write, so a resume neither repeats nor drops a piece. Schema version and
    // piece length come from the member defaults.
    PartialTranscript checkpoint;
    checkpoint.videoId = videoId.uuidString();
    checkpoint.completedSegments = i + 1;
    checkpoint.totalSegments = pieces;
    checkpoint.language = language;
    checkpoint.segments = collected;
    checkpoint.audioDigest = digest;
    artifactStore.write(checkpoint, ArtifactStore::FileName::pass2TranscriptPartial, videoId);
    log.info("Checkpoint saved: %ld/%ld segments, %ld transcript segments", static_cast<long>(i + 1),
             static_cast<long>(pieces), static_cast<long>(collected.size()));
  }
  return collected;
}

}  // namespace kelvara
