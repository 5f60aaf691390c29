#pragma once
// Pass 1 of the pipeline: finds a library video's source file, imports it afresh through the
// video engine for its media facts, extracts its whole sound into the video's artifact folder as
// "audio.m4a" and records what it found in "pass1_metadata.json" (IngestPass::Output, schema 2).
// Everything later that listens to the video opens "audio.m4a" by that fixed name.
//
// Contract
// - Blocking; runs on the caller's thread (the orchestrator's run task). onSubStep is called on
//   that thread, once per stage, just before the stage's work starts.
// - "pass1_metadata.json" is removed before the audio is extracted and written only after the
//   new "audio.m4a" is complete, so a valid file at schema 2 always describes the audio beside
//   it: a run that fails or is cancelled during or after the extraction leaves no checkpoint
//   that a resumed run would trust. Every other file in the folder is left alone. A video folder
//   that is a symbolic link is refused (std::system_error, ELOOP) before anything is written.
// - Cancellation (the calling task's) is checked after the import, after the folder is made and
//   after the extraction; an engine's own "cancelled" error leaves as CancellationError.
// - Errors reach the caller unchanged: PipelineError::videoFileInaccessible (nothing reported
//   before it), the video engine's import errors (VideoImportError, MetadataExtractionError,
//   UnsupportedCodecError), AudioExtractionError, file-system and artifact-write errors.
//
// Log lines (PipelineKit): "Pass 1 [Ingest] starting for video %s", "Imported: %.1fs, %ldx%ld",
// "Full audio extracted to audio.m4a", "Pass 1 [Ingest] completed for video %s".

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/VideoMetadata.h"
#include "VideoEngine/VideoEngineProviding.h"

namespace kelvara {

struct IngestPass {
  enum class IngestSubStep { importingVideo, extractingFullAudio, writingArtifact };

  /// "Loading your video…", "Separating the sound…", "Getting things ready…".
  static std::string_view progressLabel(IngestSubStep step);

  /// The content of "pass1_metadata.json".
  struct Output {
    static constexpr std::int64_t currentSchemaVersion = 2;
    std::int64_t schemaVersion = currentSchemaVersion;
    std::string videoId;  ///< the library video's id, upper-case UUID text
    VideoMetadata metadata;
    std::string audioPath = ArtifactStore::FileName::audio;  ///< relative to the artifact folder

    Output() = default;
    Output(std::string videoId, VideoMetadata metadata, std::string audioPath)
        : videoId(std::move(videoId)), metadata(std::move(metadata)), audioPath(std::move(audioPath)) {}

    /// Keys "audioPath", "metadata", "schemaVersion", "videoId".
    platform::Json toJson() const;
    /// Every key required; unknown keys ignored. Throws platform::JsonError.
    static Output fromJson(const platform::Json& j);
    bool operator==(const Output&) const = default;
  };

  using SubStepHandler = std::function<void(IngestSubStep)>;

  static Output run(const LibraryVideo& video, const VideoEngineProviding& videoEngine,
                    const ArtifactStore& artifactStore, const SubStepHandler& onSubStep = nullptr);
};

}  // namespace kelvara
