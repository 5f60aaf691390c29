#pragma once
// The per-video artifact folder: <base>/<VIDEO-UUID>/<file>. JSON documents are written
// pretty-printed with sorted keys through "<name>.tmp" and an atomic rename; versioned reads
// refuse a document whose "schemaVersion" is missing or not the expected number.
//
// A small immutable value: copies are interchangeable and may be used from any thread. Two
// writes of the same file of one video must not run at the same time (they share the temporary
// name). All operations block on file I/O. File names must be single path components (the
// FileName catalogue); anything else is refused with std::invalid_argument.
//
// A video folder that is a symbolic link is never written into or listed for deletion
// (std::system_error, ELOOP); deleteAll removes such a link itself, never what it points to.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/VersionedArtifact.h"

namespace kelvara {

class ArtifactStore {
 public:
  /// Every file name the store knows.
  struct FileName {
    static constexpr const char* pass1Metadata = "pass1_metadata.json";
    static constexpr const char* pass2Transcript = "pass2_transcript.json";
    static constexpr const char* pass2TranscriptPartial = "pass2_transcript_partial.json";
    static constexpr const char* pass3Candidates = "pass3_candidates.json";
    static constexpr const char* pass4Evaluated = "pass4_evaluated.json";
    static constexpr const char* pass5CloudEnhanced = "pass5_cloud_enhanced.json";
    static constexpr const char* clipEdits = "clip_edits.json";
    static constexpr const char* renderSettings = "render_settings.json";
    static constexpr const char* audio = "audio.m4a";
    static constexpr const char* normalizedAudio = "normalized_audio.m4a";
    static constexpr const char* audioSample = "audio_sample.m4a";
    static constexpr const char* videoThumb = "video_thumb.jpg";

    static std::string cropTrack(const ClipID& clip) { return "crop_track_" + clip.uuidString() + ".json"; }
    static std::string captions(const ClipID& clip) { return "captions_" + clip.uuidString() + ".json"; }
    static std::string render(const ClipID& clip) { return "render_" + clip.uuidString() + ".mp4"; }
    static std::string thumb(const ClipID& clip) { return "thumb_" + clip.uuidString() + ".jpg"; }
    static std::string vstill(const ClipID& clip) { return "vstill_" + clip.uuidString() + ".jpg"; }
  };

  struct StorageUsageEntry {
    VideoID videoId;
    std::filesystem::path directory;
    std::int64_t bytes = 0;
  };

  /// baseDirectory unchanged when given, else defaultBaseDirectory(). Creates nothing.
  explicit ArtifactStore(std::optional<std::filesystem::path> baseDirectory = std::nullopt);

  /// <Application Support>/Kelvara/artifacts
  static std::filesystem::path defaultBaseDirectory();

  const std::filesystem::path& baseDirectory() const { return baseDirectory_; }
  std::filesystem::path directory(const VideoID& videoId) const;
  /// directory(videoId) / name (name checked as above).
  std::filesystem::path url(std::string_view name, const VideoID& videoId) const;

  /// Encodes (pretty, sorted keys; NaN refused with JsonError before any file is touched),
  /// creates the folders, writes "<name>.tmp" and renames it over the target. A failed rename
  /// leaves the complete ".tmp" file behind. Logs "Wrote artifact %s for video %s (%ld bytes)".
  void writeJson(const platform::Json& document, std::string_view name, const VideoID& videoId) const;
  template <class T>
  void write(const T& value, std::string_view name, const VideoID& videoId) const {
    writeJson(platform::json::from(value), name, videoId);
  }

  /// Reads and decodes without a version check. File errors (std::system_error) and decoding
  /// errors (JsonError) pass through.
  platform::Json readJson(std::string_view name, const VideoID& videoId) const;
  template <class T>
  T read(std::string_view name, const VideoID& videoId) const {
    return platform::json::as<T>(readJson(name, videoId));
  }

  /// The integer top-level "schemaVersion" of the document; nullopt for a missing, unreadable,
  /// unparsable or non-object file, a missing member or a non-integer value. Never throws.
  std::optional<std::int64_t> schemaVersion(std::string_view name, const VideoID& videoId) const noexcept;

  /// Reads T only when its stored version equals `schemaVersion`; every failure (missing,
  /// unreadable, unversioned, outdated, undecodable) throws
  /// PipelineError::artifactSchemaOutdated(name).
  template <class T>
  T readVersioned(std::string_view name, const VideoID& videoId, std::int64_t expectedVersion) const;

  /// Anything (file or folder) at the artifact's path. Never throws.
  bool exists(std::string_view name, const VideoID& videoId) const noexcept;

  /// Removes one artifact (no log); nothing when absent.
  void remove(std::string_view name, const VideoID& videoId) const;
  /// Removes the whole folder. Logs "Deleted all artifacts for video %s".
  void deleteAll(const VideoID& videoId) const;
  /// Removes everything but "video_thumb.jpg". Logs "Cleared analysis artifacts for video %s (poster preserved)".
  void clearAnalysis(const VideoID& videoId) const;
  /// Removes entries starting with "render_" or "thumb_" (render_settings.json too).
  /// Logs "Deleted render outputs for video %s".
  void deleteRenderOutputs(const VideoID& videoId) const;
  /// Removes crop tracks whose clip is not in `keeping`; names that do not parse are kept.
  void pruneCropTracks(const std::set<ClipID>& keeping, const VideoID& videoId) const;

  /// One entry per video folder in the base folder, in listing order, with its allocated size:
  /// real folders (never links) named with a video id's upper-case text, the only names this
  /// store addresses; hidden entries, files and other names are left out. Blocking (call it on
  /// a worker); never throws.
  std::vector<StorageUsageEntry> storageUsage() const noexcept;
  /// Allocated bytes of the files of a folder tree (folders themselves not counted, symbolic
  /// links not followed); 0 when unreadable.
  static std::int64_t directorySize(const std::filesystem::path& folder) noexcept;

 private:
  [[noreturn]] static void throwSchemaOutdated(std::string_view name);
  std::filesystem::path baseDirectory_;
};

template <class T>
T ArtifactStore::readVersioned(std::string_view name, const VideoID& videoId, std::int64_t expectedVersion) const {
  const auto stored = schemaVersion(name, videoId);
  if (!stored || *stored != expectedVersion) throwSchemaOutdated(name);
  try {
    return read<T>(name, videoId);
  } catch (...) {
    throwSchemaOutdated(name);
  }
}

}  // namespace kelvara
