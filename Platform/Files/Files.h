#pragma once
// File-system services: the per-user data folder, atomic writes, safe recursive deletion and
// sizes on disk. All functions are thread-safe and blocking; errors are std::system_error
// (std::filesystem::filesystem_error where the standard library raises it).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform::files {

/// The per-user "Application Support" folder: $XDG_DATA_HOME, else $HOME/.local/share.
/// Not created here.
std::filesystem::path applicationSupportDirectory();

/// The system temporary folder ($TMPDIR, else /tmp).
std::filesystem::path temporaryDirectory();

struct AtomicWriteOptions {
  /// Where the bytes go first; defaults to "<target>.tmp" beside the target.
  std::optional<std::filesystem::path> temporaryPath;
  /// Whether a failed write removes its temporary file (some stores keep it for inspection).
  bool removeTemporaryOnFailure = true;
};

/// Writes bytes to a temporary file beside the target, fsyncs it, renames it over the target and
/// fsyncs the folder, so a crash leaves either the old or the new content, never a torn one.
/// The file is private to the user (mode 0600, whatever the umask). The target's folder must
/// exist. Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options = {});

/// Creates the folder and any missing parents, each new one private to the user (mode 0700,
/// whatever the umask); folders that exist are left as they are. Throws
/// std::filesystem::filesystem_error (ENOTDIR when a component is not a folder).
void createPrivateDirectories(const std::filesystem::path& folder);

/// Makes an existing folder (0700) or file (0600) of the user's private. A symbolic link, or
/// an entry the user does not own, is left alone. Throws std::system_error when it cannot stat
/// or change it.
void restrictToOwner(const std::filesystem::path& path);

/// Reads a whole regular file. Throws std::system_error (ENOENT for a missing file).
std::string readFile(const std::filesystem::path& path);
/// The same, for a file that may hold no more than maxBytes: a larger one (judged before any of
/// it is read, and again while reading, should it grow) throws std::system_error with EFBIG.
std::string readFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

/// Removes a file, a symbolic link (the link, never its target) or a folder tree without ever
/// following a symbolic link. Missing paths are not an error. Returns the number of entries
/// removed. Throws std::system_error when something cannot be removed.
std::uintmax_t removeAllNoFollow(const std::filesystem::path& path);

/// Bytes allocated on disk (st_blocks × 512) for a file, or for the files of a folder tree
/// summed: folders themselves do not count (an empty folder is 0), links count as themselves and
/// are never followed, entries that cannot be read count 0. 0 for a missing path. Thread-safe.
std::uintmax_t allocatedSize(const std::filesystem::path& path);

/// Bytes available to an unprivileged user on the file system holding path.
std::optional<std::uintmax_t> availableCapacity(const std::filesystem::path& path);

/// The names of a folder's direct entries, hidden ones included ("." and ".." left out), in the
/// order the file system lists them. Links are listed, not followed. Throws std::system_error
/// when the folder cannot be opened or read.
std::vector<std::string> directoryEntryNames(const std::filesystem::path& folder);

/// True when path exists and is a symbolic link (not followed).
bool isSymlink(const std::filesystem::path& path);

/// The path as text for people and JSON: its bytes where they are well-formed UTF-8, and one
/// U+FFFD for each ill-formed sequence (a Latin-1 "é" byte, a cut multibyte character). File
/// names on Linux are bytes, so this text may name no file: find a file again by its path or
/// bookmark, never by this text.
std::string displayPath(const std::filesystem::path& path);

}  // namespace kelvara::platform::files
