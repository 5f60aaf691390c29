#include "app/Export/ExportFileCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelvara {

namespace {

// Large enough that a clip moves in a few dozen calls, small enough that the disk starts
// writing the first chunks (write-behind, below) while the next ones are copied, so the flush at
// the end has little left to wait for.
constexpr std::size_t chunkBytes = std::size_t{16} << 20;

std::string errnoText(int error) { return std::system_category().message(error); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Closes and reports close(2)'s own failure (a delayed write error shows there).
  int close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  void reset() { (void)close(); }
  void adopt(int fd) {
    reset();
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string partName(const std::string& name) {
  std::array<unsigned char, 6> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    bytes = {};  // uniqueness then rests on O_EXCL and the retry below
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return "." + name + "." + suffix + ".part";
}

// Whether `entry` is a temporary name partName() makes for `name`.
bool isPartOf(std::string_view entry, const std::string& name) {
  const std::string_view suffix = ".part";
  const std::size_t hexDigits = 12;
  if (entry.size() != 1 + name.size() + 1 + hexDigits + suffix.size()) return false;
  if (entry[0] != '.' || entry.substr(1, name.size()) != name || entry[1 + name.size()] != '.') return false;
  if (!entry.ends_with(suffix)) return false;
  for (const char c : entry.substr(2 + name.size(), hexDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes what an export of `name` that never ended left in the folder (the process was killed
// or the machine went down mid-copy): runs into one folder take turns, so no copy of that name is
// under way now. Only regular files under exactly such names are touched.
void removeStaleParts(int folderFd, const std::string& name) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    if (isPartOf(entry->d_name, name)) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& part : stale) {
    struct stat st {};
    if (::fstatat(folderFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(folderFd, part.c_str(), 0);
    }
  }
}

// Why `name` in the folder cannot be replaced, or empty when it is free or a regular file.
std::string squatterMessage(int folderFd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a folder named " + name + " is in the way";
  if (S_ISLNK(st.st_mode)) return "a symbolic link named " + name + " is in the way";
  return "an item named " + name + " that is not a file is in the way";
}

// Moves every byte of `in` to `out`; 0 or the errno of the failure.
int copyBytes(int in, int out, std::uint64_t size, const std::string& name, const ExportCopyFault& fault) {
  std::uint64_t written = 0;
  bool kernelCopy = true;
  bool sendFile = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t moved = -1;
    if (kernelCopy) {
      moved = ::copy_file_range(in, nullptr, out, nullptr, chunkBytes, 0);
      if (moved < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) && written == 0) {
        kernelCopy = false;
        continue;
      }
    } else if (sendFile) {
      moved = ::sendfile(out, in, nullptr, chunkBytes);
      if (moved < 0 && (errno == ENOSYS || errno == EINVAL) && written == 0) {
        sendFile = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(std::size_t{1} << 20);
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      moved = 0;
      while (moved < got) {
        const ssize_t w = ::write(out, buffer.data() + moved, static_cast<std::size_t>(got - moved));
        if (w < 0) {
          if (errno == EINTR) continue;
          return errno;
        }
        moved += w;
      }
    }
    if (moved < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (moved == 0) break;
    // Starts the disk on this chunk now rather than at the flush; never waits.
    ::sync_file_range(out, static_cast<off_t>(written), moved, SYNC_FILE_RANGE_WRITE);
    written += static_cast<std::uint64_t>(moved);
    if (fault) {
      if (const int injected = fault(name, written)) return injected;
    }
  }
  // A source that shrank while it was read would otherwise pass as a whole copy.
  if (written != size) return EIO;
  return 0;
}

}  // namespace

ExportCopyOutcome copyIntoFolder(int folderFd, const std::filesystem::path& source, const std::string& name,
                                 const ExportCopyFault& fault) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return {false, "not a file name: " + name};
  }
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in.valid()) return {false, errnoText(errno)};
  struct stat sourceStat {};
  if (::fstat(in.get(), &sourceStat) != 0) return {false, errnoText(errno)};
  if (!S_ISREG(sourceStat.st_mode)) return {false, "the source is not a regular file"};

  if (std::string squatter = squatterMessage(folderFd, name); !squatter.empty()) return {false, std::move(squatter)};
  removeStaleParts(folderFd, name);

  std::string temporary;
  FileDescriptor out;
  for (int attempt = 0; attempt < 8 && !out.valid(); ++attempt) {
    temporary = partName(name);
    out.adopt(::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!out.valid() && errno != EEXIST) return {false, errnoText(errno)};
  }
  if (!out.valid()) return {false, errnoText(EEXIST)};

  auto fail = [&](int error) {
    out.reset();
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return ExportCopyOutcome{false, errnoText(error)};
  };
  if (const int error = copyBytes(in.get(), out.get(), static_cast<std::uint64_t>(sourceStat.st_size), name, fault)) {
    return fail(error);
  }
  if (::fsync(out.get()) != 0) return fail(errno);
  if (const int error = out.close()) return fail(error);

  // Looked at again just before the rename: something may have taken the name meanwhile.
  if (std::string squatter = squatterMessage(folderFd, name); !squatter.empty()) {
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return {false, std::move(squatter)};
  }
  if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) return fail(errno);
  // The rename itself reaches the disk with the folder's own flush.
  ::fsync(folderFd);
  return {true, {}};
}

std::optional<std::filesystem::path> resolveArtifact(const std::filesystem::path& folder,
                                                     const std::filesystem::path& candidate) {
  std::error_code error;
  const auto root = std::filesystem::canonical(folder, error);
  if (error) return std::nullopt;
  const auto resolved = std::filesystem::canonical(candidate, error);
  if (error) return std::nullopt;
  auto r = resolved.begin();
  for (auto f = root.begin(); f != root.end(); ++f, ++r) {
    if (r == resolved.end() || *r != *f) return std::nullopt;
  }
  if (r == resolved.end()) return std::nullopt;  // the folder itself
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(resolved, error)) || error) return std::nullopt;
  return resolved;
}

std::optional<std::uint64_t> regularFileSize(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace kelvara
