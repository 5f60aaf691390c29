#pragma once
// A file bookmark: an opaque byte string that finds a file again later.
//
// Linux has no bookmark facility, so the bytes are our own compact JSON (format version 1):
// the file's absolute path (Base64 of its bytes, so any file name survives) and its identity
// when the bookmark was made: device, inode, size and modification time (nanoseconds).
// Callers must treat the bytes as opaque; only this type reads or writes them.
//
// Resolving (resolveFileBookmark):
// - the path exists and is the same file (device and inode)      → that path, not stale;
// - the path exists but is another file (replaced, restored)      → that path, stale;
// - the path is gone, but the original folder holds an entry with
//   the same device and inode (renamed within the folder)         → the new path, stale;
// - otherwise, or when the bytes are not a bookmark                → std::nullopt.
// Nothing is ever logged or thrown by resolving; nothing is renewed. Moves to other folders
// are not followed (that would need privileges Linux gives no ordinary program).
//
// Both functions are thread-safe and touch only file metadata (stat, directory listing).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace kelvara {

/// The bookmark of an existing file (symbolic links are followed, so the bookmark names the
/// file they point to under the path given). Throws std::system_error when the file cannot
/// be examined (missing, no permission on the folder, …).
std::vector<std::uint8_t> makeFileBookmark(const std::filesystem::path& path);

struct ResolvedFileBookmark {
  std::filesystem::path path;
  bool isStale = false;
};

std::optional<ResolvedFileBookmark> resolveFileBookmark(std::span<const std::uint8_t> bookmark);

}  // namespace kelvara
