#pragma once
// Pass 2 of the pipeline: turns the video's "audio.m4a" into a timed transcript made on this
// computer, checks that it can be in the run's content language, and stores it as
// "pass2_transcript.json" (TranscribePass::Output, schema 3).
//
// Stages of run():
//   1. unless the language is confirmed, a spoken-language probe on a 30-second sample
//      (probeLanguage): English heard where Chinese was chosen, or Chinese where English was,
//      stops the run with PipelineError::transcriptLanguageMismatch(selected, detected);
//   2. transcription: audio of at most 1200 s in one engine call; longer audio in 1200-second
//      pieces, one after another, with the checkpoint "pass2_transcript_partial.json"
//      (TranscribePass::PartialTranscript) after each piece, so an interrupted run resumes
//      after the last finished piece (transcribeSegmented);
//   3. a script check of the transcript against the chosen language, then the artifact; the
//      checkpoint is removed once the transcript is stored.
//
// Contract
// - Blocking; runs on the caller's thread (the orchestrator's run task). Only the probe starts
//   tasks of its own (the sample detection and its 90-second timer), and it waits for both.
//   `progress` receives fractions 0…1 on whichever thread the speech engine reports from.
// - Cancellation: the calling task's, noticed inside the engine calls, the cuts and the probe,
//   and before each piece; it leaves as CancellationError (an engine's own "cancelled" error
//   is translated), with no temporary folder left behind and the checkpoint keeping the pieces
//   already done.
// - Temporary folders "kelvara-langprobe-<UUID>" and "kelvara-transcribe-<UUID>" are made
//   exclusively (mode 0700) under the system temporary folder and removed on every way out.
// - Errors: PipelineError::artifactMissing("audio.m4a") when there is no audio;
//   PipelineError::audioExtractionFailed("audio duration unavailable") when the audio's length
//   is not a finite, non-negative number; transcriptLanguageMismatch; noSpeechDetected (no
//   segment at all); the speech engine's, the cutter's, the duration loader's and the artifact
//   store's errors unchanged.
//
// The media access (duration of an audio file, sample-exact export of a time range as an M4A
// file) is a member so tests can replace it; the defaults use the platform's media layer and
// the video engine's audio extractor.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MLEngine/MLEngineProviding.h"
#include "Platform/Json/Json.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {

struct TranscribePass {
  /// Audio of at most this many seconds is transcribed in one engine call; longer audio is cut
  /// into pieces of this length.
  static constexpr double singleCallLimitSeconds = 1200.0;
  static constexpr double segmentDurationSeconds = singleCallLimitSeconds;
  /// The language probe's sample length and time limit.
  static constexpr double probeSampleSeconds = 30.0;
  static constexpr std::chrono::seconds defaultProbeTimeLimit{90};

  using ProgressHandler = std::function<void(double)>;

  /// The content of "pass2_transcript.json".
  struct Output {
    static constexpr std::int64_t currentSchemaVersion = 3;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;  ///< upper-case UUID text
    ContentLanguage language = ContentLanguage::english;
    std::vector<TranscriptSegment> segments;  ///< engine order, seconds of source time
    double totalDuration = 0;  ///< latest segment end − earliest segment start (not the audio's length)

    Output() = default;
    Output(std::string videoId, ContentLanguage language, std::vector<TranscriptSegment> segments, double totalDuration)
        : videoId(std::move(videoId)), language(language), segments(std::move(segments)), totalDuration(totalDuration) {}

    platform::Json toJson() const;
    /// Every key required; unknown keys ignored. Throws platform::JsonError.
    static Output fromJson(const platform::Json& j);
    bool operator==(const Output&) const = default;
  };

  /// The checkpoint "pass2_transcript_partial.json" of the segmented path. Its schemaVersion is
  /// compared by the pass itself (it is not read through the versioned read).
  struct PartialTranscript {
    static constexpr std::int64_t currentSchemaVersion = 3;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;
    double segmentDurationSeconds = TranscribePass::segmentDurationSeconds;
    std::int64_t completedSegments = 0;  ///< pieces done, counted from the first
    std::int64_t totalSegments = 0;      ///< pieces of the whole audio
    ContentLanguage language = ContentLanguage::english;
    std::vector<TranscriptSegment> segments;  ///< of the finished pieces, in source time
    /// audioDigest() of the audio the pieces were cut from; empty in checkpoints written before
    /// it was recorded (such a checkpoint is not resumed).
    std::string audioDigest;

    platform::Json toJson() const;
    /// Every key required except "audioDigest"; unknown keys ignored. Throws platform::JsonError.
    static PartialTranscript fromJson(const platform::Json& j);
    bool operator==(const PartialTranscript&) const = default;
  };

  /// How the pass reaches audio files.
  struct Media {
    /// The audio's duration in seconds (NaN when unknown). Errors pass through unchanged.
    std::function<double(const std::filesystem::path& audio)> loadDuration;
    /// Writes [start, end) seconds of `source` to `destination` as an AAC M4A file, sample
    /// exact (the piece starts at its first sample). Errors pass through unchanged.
    std::function<void(const std::filesystem::path& source, const std::filesystem::path& destination, double start,
                       double end)>
        exportRange;

    /// The platform's duration probe and the video engine's audio extractor (times at a
    /// timescale of 44 100).
    static Media system();
  };

  Media media = Media::system();
  /// How long the probe waits for the sample detection (90 s; tests shorten it).
  std::chrono::nanoseconds probeTimeLimit = defaultProbeTimeLimit;

  Output run(const VideoID& videoId, ContentLanguage language, bool languageConfirmed, const MLEngineProviding& mlEngine,
             const ArtifactStore& artifactStore, const ProgressHandler& progress = nullptr) const;

  /// The probe: the sample detection raced against the time limit; whichever ends first
  /// decides, the other is cancelled and waited for. Never fails (every problem gives none)
  /// except that the calling task's own cancellation leaves as CancellationError.
  std::optional<ContentLanguage> probeLanguage(const std::filesystem::path& audioURL, double duration,
                                               const MLEngineProviding& mlEngine) const;
  /// Cuts the sample into "kelvara-langprobe-<UUID>/sample.m4a" and asks the engine. Never
  /// throws: a failure is logged ("Pre-ASR language probe skipped (best-effort): …") and gives
  /// none.
  std::optional<ContentLanguage> detectSampleLanguage(const std::filesystem::path& audioURL, double duration,
                                                      const MLEngineProviding& mlEngine) const;
  /// [start, end) seconds of the probe's sample for an audio of `duration` seconds.
  static std::pair<double, double> probeSampleRange(double duration);

  /// The segmented path, for a finite duration of more than 1200 s (see above).
  std::vector<TranscriptSegment> transcribeSegmented(const std::filesystem::path& audioURL, const VideoID& videoId,
                                                     ContentLanguage language, double duration,
                                                     const MLEngineProviding& mlEngine,
                                                     const ArtifactStore& artifactStore,
                                                     const ProgressHandler& progress = nullptr) const;
  /// ⌈duration / 1200⌉.
  static std::int64_t pieceCount(double duration);
  /// A digest of the audio file's bytes ("fnv1a64:<hex>:<size>"): a checkpoint is resumed only
  /// for the audio it was made from, also when a replaced source gives audio of the same length.
  /// Throws std::runtime_error when the file cannot be read.
  static std::string audioDigest(const std::filesystem::path& audio);
};

}  // namespace kelvara
