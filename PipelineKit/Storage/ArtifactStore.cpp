/*
 * Maps a video id and an artifact name to a path and does the reading, writing and removal there,
 * one folder per video. Names become paths through url(), which vets them, and folders through
 * directory(). The methods share only the base directory and cache nothing, so each call sees the
 * disk as it is. None of them takes a lock; callers that need several steps to belong together,
 * such as rerender(), hold the video's render lock around them.
 */
#include "PipelineKit/Storage/ArtifactStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/internal/PipelineLog.h"
#include "Platform/Files/Files.h"

namespace fs = std::filesystem;

namespace kelvara {
namespace {

// A name must be a single path component: a slash or ".." would lead out of the video's folder,
// and an embedded NUL would cut the path short in C calls such as lstat().
void checkName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("not an artifact file name: \"" + std::string(name) + "\"");
  }
}

enum class Kind { missing, folder, symlink, other };

// Looks at the entry itself, not at what a link points to, so a link to a folder is a symlink and
// not a folder. Any lstat() failure counts as missing, a denied access included.
Kind kindOf(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Kind::missing;
  if (S_ISLNK(st.st_mode)) return Kind::symlink;
  if (S_ISDIR(st.st_mode)) return Kind::folder;
  return Kind::other;
}

// The video folder must be a real folder before anything is written into it or removed from it,
// so a link planted in its place cannot redirect writes or deletions elsewhere.
void refuseSymlinkFolder(const fs::path& folder) {
  // A missing folder passes, which lets writeJson() ask before the folder has been created.
  if (kindOf(folder) == Kind::symlink) {
    throw std::system_error(ELOOP, std::generic_category(), "artifact folder is a symbolic link: " + folder.string());
  }
}

// Does not check the folder itself: callers first return on a missing folder and refuse a link.
// The predicate sees the bare entry name, not a path.
template <class ShouldRemove>
void removeEntries(const fs::path& folder, ShouldRemove shouldRemove) {
  for (const auto& name : platform::files::directoryEntryNames(folder)) {
    if (shouldRemove(name)) platform::files::removeAllNoFollow(folder / name);
  }
}

// Erases every occurrence and puts nothing in its place. The search restarts at the front each
// time, so a match formed by an erasure goes too: "ab" taken from "aabb" leaves nothing. The
// pattern must not be empty, as it would match forever.
void replaceAll(std::string& text, std::string_view what) {
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what)) text.erase(pos, what.size());
}

}  // namespace

// Creates nothing on disk; a video's folder appears with its first writeJson().
ArtifactStore::ArtifactStore(std::optional<fs::path> baseDirectory)
    : baseDirectory_(baseDirectory ? std::move(*baseDirectory) : defaultBaseDirectory()) {}

fs::path ArtifactStore::defaultBaseDirectory() {
  return platform::files::applicationSupportDirectory() / "Kelvara" / "artifacts";
}

fs::path ArtifactStore::directory(const VideoID& videoId) const { return baseDirectory_ / videoId.uuidString(); }

fs::path ArtifactStore::url(std::string_view name, const VideoID& videoId) const {
  // Throws for a bad name. In exists() and schemaVersion(), which catch everything, such a name
  // simply reads as absent.
  checkName(name);
  return directory(videoId) / std::string(name);
}

void ArtifactStore::writeJson(const platform::Json& document, std::string_view name, const VideoID& videoId) const {
  const fs::path target = url(name, videoId);
  const fs::path folder = directory(videoId);
  // Asked before creation, so that no folders are made through a link, and again afterwards, in
  // case one took the folder's place meanwhile.
  refuseSymlinkFolder(folder);
  platform::files::createPrivateDirectories(folder);
  refuseSymlinkFolder(folder);
  const std::string bytes = platform::json::write(document, /*pretty=*/true);
  // The temporary name is the target's plus ".tmp", so two writers of one artifact share it and
  // must not overlap. After a failed write it may stay in the folder.
  platform::files::writeFileAtomically(
      target, bytes,
      {.temporaryPath = fs::path(target.string() + ".tmp"), .removeTemporaryOnFailure = false});
  pipelineLog().info("Wrote artifact %s for video %s (%ld bytes)", std::string(name), videoId.uuidString(),
                     static_cast<long>(bytes.size()));
}

platform::Json ArtifactStore::readJson(std::string_view name, const VideoID& videoId) const {
  return platform::json::parse(platform::files::readFile(url(name, videoId)));
}

std::optional<std::int64_t> ArtifactStore::schemaVersion(std::string_view name, const VideoID& videoId) const noexcept {
  // A missing file, broken JSON and a version that is absent or not a number all give the same
  // empty answer, so the caller cannot tell them apart.
  try {
    const auto json = readJson(name, videoId);
    if (!json.is_object()) return std::nullopt;
    const auto it = json.find("schemaVersion");
    if (it == json.end() || !it->is_number()) return std::nullopt;
    return platform::json::as<std::int64_t>(*it);
  } catch (...) {
    return std::nullopt;
  }
}

void ArtifactStore::throwSchemaOutdated(std::string_view name) {
  throw PipelineError::artifactSchemaOutdated(std::string(name));
}

bool ArtifactStore::exists(std::string_view name, const VideoID& videoId) const noexcept {
  try {
    // A link whose target is gone still counts as existing, because the entry itself is there.
    return kindOf(url(name, videoId)) != Kind::missing;
  } catch (...) {
    return false;
  }
}

void ArtifactStore::remove(std::string_view name, const VideoID& videoId) const {
  const fs::path path = url(name, videoId);
  // Removing an absent artifact is no error, so the call can be repeated.
  if (kindOf(path) == Kind::missing) return;
  refuseSymlinkFolder(directory(videoId));
  platform::files::removeAllNoFollow(path);
}

void ArtifactStore::deleteAll(const VideoID& videoId) const {
  const fs::path folder = directory(videoId);
  if (kindOf(folder) == Kind::missing) return;
  // Needs no link check, as the folder entry itself goes: a link in its place is removed, not
  // followed.
  platform::files::removeAllNoFollow(folder);
  pipelineLog().info("Deleted all artifacts for video %s", videoId.uuidString());
}

void ArtifactStore::clearAnalysis(const VideoID& videoId) const {
  const fs::path folder = directory(videoId);
  if (kindOf(folder) == Kind::missing) return;
  refuseSymlinkFolder(folder);
  // Names what to keep, so a new kind of artifact is cleared without a change here;
  // deleteRenderOutputs() names what to remove and would need one.
  removeEntries(folder, [](const std::string& name) { return name != FileName::videoThumb; });
  pipelineLog().info("Cleared analysis artifacts for video %s (poster preserved)", videoId.uuidString());
}

void ArtifactStore::deleteRenderOutputs(const VideoID& videoId) const {
  const fs::path folder = directory(videoId);
  if (kindOf(folder) == Kind::missing) return;
  refuseSymlinkFolder(folder);
  // rfind() with position 0 can match only at the start: "render_settings.json" matches,
  // "my_render_1.mp4" does not.
  removeEntries(folder, [](const std::string& name) { return name.rfind("render_", 0) == 0 || name.rfind("thumb_", 0) == 0; });
  pipelineLog().info("Deleted render outputs for video %s", videoId.uuidString());
}

void ArtifactStore::pruneCropTracks(const std::set<ClipID>& keeping, const VideoID& videoId) const {
  const fs::path folder = directory(videoId);
  if (kindOf(folder) == Kind::missing) return;
  refuseSymlinkFolder(folder);
  // Only a name that leaves a valid clip id after stripping can be removed;
  // "crop_track_<id>.json.tmp" leaves "<id>.tmp" and stays. An empty keeping set removes every
  // track whose id parses.
  removeEntries(folder, [&](const std::string& name) {
    if (name.rfind("crop_track_", 0) != 0) return false;
    std::string stripped = name;
    replaceAll(stripped, "crop_track_");
    replaceAll(stripped, ".json");
    const auto clip = ClipID::parse(stripped);
    return clip && !keeping.contains(*clip);
  });
}

// A folder that cannot be measured reports 0, the same as an empty one, so one bad folder does not
// end the listing in storageUsage().
std::int64_t ArtifactStore::directorySize(const fs::path& folder) noexcept {
  try {
    return static_cast<std::int64_t>(platform::files::allocatedSize(folder));
  } catch (...) {
    return 0;
  }
}

std::vector<ArtifactStore::StorageUsageEntry> ArtifactStore::storageUsage() const noexcept {
  std::vector<StorageUsageEntry> out;
  try {
    for (const auto& name : platform::files::directoryEntryNames(baseDirectory_)) {
      if (name.front() == '.') continue;
      const fs::path folder = baseDirectory_ / name;
      // Plain files and links are passed over even when named like a video, so a link's target is
      // not counted as that video's storage.
      if (kindOf(folder) != Kind::folder) continue;
      const auto id = VideoID::parse(name);
      // A lower-case id could be listed but never reached through directory(id).
      if (!id || id->uuidString() != name) continue;
      out.push_back({*id, folder, directorySize(folder)});
    }
  } catch (...) {
    // An unreadable or missing base folder reports what was gathered so far (usually nothing).
  }
  return out;
}

}  // namespace kelvara
