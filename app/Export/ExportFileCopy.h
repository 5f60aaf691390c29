#pragma once
// The export's file copy: one finished file from the video's artifact folder into the folder the
// person chose, so that the chosen folder only ever holds whole files under their final names.
//
// Contract
// - copyIntoFolder() writes to a hidden temporary name in the destination (".<name>.<random>.part"),
//   flushes it to the disk (fsync), and renames it over `name`. A file already there is replaced
//   only by a whole copy; on every failure the temporary file is removed and an older file of
//   that name stays exactly as it was. Nothing outside the destination folder is written.
// - Temporary files of `name` that an earlier copy left (its process killed mid-copy) are
//   removed first; callers run copies into one folder one at a time.
// - A directory, symbolic link or anything else that is not a regular file under `name` is never
//   removed or followed: the copy fails with a message that says so.
// - The destination is an open directory descriptor, so a folder removed or replaced while an
//   export runs makes the remaining copies fail rather than land somewhere else.
// - Bytes move in the kernel (copy_file_range(2), then sendfile(2), then read/write), in large
//   chunks.
// - resolveArtifact() admits only a regular file inside the artifact folder, after resolving
//   every symbolic link, so a stored path cannot lead the export to another file of the person's.
// - Blocking; call on a worker. Thread-safe (no shared state).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvara {

struct ExportCopyOutcome {
  bool ok = false;
  /// What went wrong, in words for the log ("No space left on device"); empty when ok.
  std::string message;
};

/// A test's hook into the copy: called after every chunk with the target's name and the bytes
/// written so far; a non-zero return is taken as that errno from the write (ENOSPC for a full
/// disk).
using ExportCopyFault = std::function<int(const std::string& name, std::uint64_t bytesWritten)>;

/// Copies the regular file `source` into the folder open as `folderFd` under `name` (a plain
/// file name, no separators). See the header comment.
ExportCopyOutcome copyIntoFolder(int folderFd, const std::filesystem::path& source, const std::string& name,
                                 const ExportCopyFault& fault = {});

/// `candidate` resolved (every link followed) when it is a regular file inside `folder`
/// (itself resolved); none otherwise, also when either does not exist.
std::optional<std::filesystem::path> resolveArtifact(const std::filesystem::path& folder,
                                                     const std::filesystem::path& candidate);

/// The size in bytes of the regular file at `path`; none when there is none.
std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path);

}  // namespace kelvara
