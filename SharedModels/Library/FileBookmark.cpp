/*
 * Writes a file's path and identity into a small JSON byte string and later finds the file from
 * it. Resolving tries the recorded path first and searches the parent folder only when that path
 * cannot be examined. Device and inode alone decide whether a file is the same one, so editing it
 * in place does not make its bookmark stale.
 */
#include "SharedModels/Library/FileBookmark.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"

namespace kelvara {
namespace {

// Written into each bookmark and compared on reading; raising it makes bookmarks stored earlier
// resolve to nullopt.
constexpr int kFormatVersion = 1;

// Both numbers are needed: an inode number is unique only within its device.
struct Identity {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
};

std::optional<Identity> identityOf(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::vector<std::uint8_t> makeFileBookmark(const std::filesystem::path& path) {
  // The stored path must not depend on the working directory; resolving refuses a relative one.
  const std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
  struct stat st;
  if (::stat(absolute.c_str(), &st) != 0)
    throw std::system_error(errno, std::generic_category(), "stat " + absolute.string());
  const std::int64_t mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  platform::Json j = {
      {"v", kFormatVersion},
      {"path", platform::base64::encode(std::string_view(absolute.native()))},
      {"dev", static_cast<std::uint64_t>(st.st_dev)},
      {"ino", static_cast<std::uint64_t>(st.st_ino)},
      {"size", static_cast<std::int64_t>(st.st_size)},
      {"mtimeNs", mtimeNs},
  };
  const std::string text = platform::json::write(j);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<ResolvedFileBookmark> resolveFileBookmark(std::span<const std::uint8_t> bookmark) {
  std::filesystem::path path;
  Identity recorded;
  try {
    const platform::Json j = platform::json::parse(std::string_view(reinterpret_cast<const char*>(bookmark.data()), bookmark.size()));
    if (!j.is_object() || platform::json::as<int>(j.at("v"), "v") != kFormatVersion) return std::nullopt;
    const auto bytes = platform::base64::decode(platform::json::as<std::string>(j.at("path"), "path"));
    if (!bytes || bytes->empty()) return std::nullopt;
    path = std::filesystem::path(std::string(bytes->begin(), bytes->end()));
    recorded.dev = platform::json::as<std::uint64_t>(j.at("dev"), "dev");
    recorded.ino = platform::json::as<std::uint64_t>(j.at("ino"), "ino");
  } catch (const std::exception&) {
    // A missing key, a wrong type and malformed JSON all arrive here as exceptions and count as
    // "not a bookmark".
    return std::nullopt;
  }
  if (!path.is_absolute()) return std::nullopt;

  if (auto now = identityOf(path)) {
    const bool same = now->dev == recorded.dev && now->ino == recorded.ino;
    // A different file at the old path is still returned, marked stale, and the folder is not
    // searched for the original.
    return ResolvedFileBookmark{path, !same};
  }
  // Renamed within its folder: look for the same file by identity.
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path(), ec);
  if (ec) return std::nullopt;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    struct stat st;
    // Entries that vanish or cannot be examined are skipped, not treated as failure. Since stat
    // follows links, a symbolic link to the recorded file matches too; the first match in
    // directory order wins.
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (static_cast<std::uint64_t>(st.st_dev) == recorded.dev && static_cast<std::uint64_t>(st.st_ino) == recorded.ino)
      return ResolvedFileBookmark{it->path(), true};
  }
  return std::nullopt;
}

}  // namespace kelvara
