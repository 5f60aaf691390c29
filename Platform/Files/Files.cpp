/*
 * Wraps POSIX calls into file services: environment-based folder lookup, atomic and private
 * writes, bounded reads, link-aware deletion, listing, size queries and text for paths. Failures
 * travel through errno, which throwErrno turns into a std::system_error, so whatever runs between
 * a failed call and the throw has to preserve it. Fd closes descriptors on the exits that throw.
 * Recursive deletion hands its results from the nftw callback back to the caller through
 * thread-local variables, which keeps concurrent removals on different threads apart.
 */
#include "Platform/Files/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace kelvara::platform::files {
namespace {

// Reads errno at the time of the call, so callers invoke it right after the failing call or set
// errno themselves first.
[[noreturn]] void throwErrno(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Sole owner of one descriptor. Copying is deleted because two owners would close the same number
// twice. The -1 of a failed open may be held; the destructor skips it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must now close it; the destructor then does nothing.
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

}  // namespace

std::filesystem::path applicationSupportDirectory() {
  // Only an absolute value counts: "relative/x" falls through to HOME. With HOME unset or empty as
  // well, the result is /tmp/.local/share.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home) / ".local" / "share";
  return std::filesystem::path("/tmp") / ".local" / "share";
}

std::filesystem::path temporaryDirectory() {
  if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return tmp;
  return "/tmp";
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  // The suffix is appended to the whole name, so "data/doc.json" gives "data/doc.json.tmp".
  // Staying beside the target matters because rename cannot cross file systems; a caller's own
  // temporaryPath has to respect that too.
  const std::filesystem::path tmp = options.temporaryPath.value_or(std::filesystem::path(target.string() + ".tmp"));
  // Removes the temporary file (when asked to) and throws with the errno of the failed call.
  auto fail = [&](const std::string& what, const std::filesystem::path& path) {
    // unlink can overwrite errno, which would make the exception report the wrong cause.
    const int saved = errno;
    if (options.removeTemporaryOnFailure) ::unlink(tmp.c_str());
    errno = saved;
    throwErrno(what, path);
  };
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Throws directly rather than through fail: nothing was opened, so whatever sits at that path
    // is not removed. O_NOFOLLOW makes a symbolic link there end up here as well.
    if (fd.get() < 0) throwErrno("cannot create", tmp);
    // A temporary file left by an earlier attempt keeps its old mode through O_TRUNC.
    if (::fchmod(fd.get(), 0600) != 0) fail("cannot restrict", tmp);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
      const ssize_t n = ::write(fd.get(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("cannot write", tmp);
      }
      // write may accept fewer bytes than asked. With 10 left and 4 accepted, p advances by 4 and
      // the loop goes on with 6.
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name pointing
    // at incomplete content.
    if (::fsync(fd.get()) != 0) fail("cannot sync", tmp);
    // release comes first so that the destructor does not close the number again; another thread
    // might have been given it by then. Closing by hand also lets a close error stop the rename.
    if (::close(fd.release()) != 0) fail("cannot close", tmp);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail("cannot move into place", target);
  // Make the rename itself durable.
  const auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The target already has its new content at this point, so the result of syncing the folder is
  // not reported.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

void createPrivateDirectories(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  // The standard library's error type, as std::filesystem::create_directories raises it.
  auto fail = [](const std::string& what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
  };
  std::filesystem::path current;
  // Builds the path up one component at a time: "a/b/c" tries a, then a/b, then a/b/c, so each
  // parent exists before its child.
  for (const auto& part : folder) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) == 0) {
      // mkdir's mode passes through the umask; a folder of ours is 0700 whatever it is.
      if (::chmod(current.c_str(), 0700) != 0) fail("cannot restrict", current);
      continue;
    }
    // EEXIST covers folders that were there before and ones another process has just made; the
    // checks below decide whether the entry will do.
    if (errno != EEXIST) fail("cannot create folder", current);
    struct stat st {};
    // stat follows links, so a link to a folder is accepted as a component, while a dangling link
    // fails here.
    if (::stat(current.c_str(), &st) != 0) fail("cannot stat", current);
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      fail("not a folder", current);
    }
  }
}

void restrictToOwner(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) throwErrno("cannot stat", path);
  // chmod follows links, so a link must be turned away before it.
  if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
  const mode_t wanted = S_ISDIR(st.st_mode) ? 0700 : 0600;
  // The mask includes the setuid, setgid and sticky bits, so a 02700 folder is also brought to
  // 0700. An entry that already has the wanted mode is not touched.
  if ((st.st_mode & 07777) != wanted && ::chmod(path.c_str(), wanted) != 0) throwErrno("cannot restrict", path);
}

std::string readFile(const std::filesystem::path& path) {
  return readFile(path, std::numeric_limits<std::uintmax_t>::max());
}

std::string readFile(const std::filesystem::path& path, std::uintmax_t maxBytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throwErrno("cannot open", path);
  // fstat examines the opened file itself, so the type and size belong to what is read even if the
  // path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throwErrno("cannot stat", path);
  if (!S_ISREG(st.st_mode)) {
    errno = EISDIR;
    throwErrno("not a regular file:", path);
  }
  auto tooLarge = [&] {
    errno = EFBIG;
    throwErrno("larger than " + std::to_string(maxBytes) + " bytes:", path);
  };
  // Checked before reserve, so an oversized file costs no memory.
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) tooLarge();
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno("cannot read", path);
    }
    if (n == 0) break;
    // out never exceeds maxBytes, so the subtraction cannot wrap, whereas out.size() + n could
    // when maxBytes is the maximum. With a limit of 10 and 8 bytes held, a read of 3 exceeds the
    // remaining 2 and throws.
    if (static_cast<std::uintmax_t>(n) > maxBytes - out.size()) tooLarge();
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {
// nftw passes no user data to its callback, so removeEntry reaches the results of the current
// removal through these. The pointers are valid only while removeAllNoFollow is inside nftw.
thread_local std::uintmax_t* gRemoved = nullptr;
thread_local int gRemoveErrno = 0;
thread_local std::string* gRemoveFailedPath = nullptr;

// Called by nftw for each entry, children before their folder because of FTW_DEPTH. FTW_DP marks a
// folder whose contents were already visited, which is when rmdir can succeed. An entry that has
// vanished counts as done.
int removeEntry(const char* path, const struct stat*, int type, struct FTW*) {
  const int rc = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
  if (rc != 0 && errno != ENOENT) {
    gRemoveErrno = errno;
    *gRemoveFailedPath = path;
    // A nonzero result stops the walk, and nftw returns it to removeAllNoFollow.
    return 1;
  }
  ++*gRemoved;
  return 0;
}

}  // namespace

std::uintmax_t removeAllNoFollow(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    throwErrno("cannot inspect", path);
  }
  if (!S_ISDIR(st.st_mode)) {
    // A file or a symbolic link: remove the entry itself.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throwErrno("cannot remove", path);
    return 1;
  }
  std::uintmax_t removed = 0;
  std::string failed;
  gRemoved = &removed;
  gRemoveFailedPath = &failed;
  gRemoveErrno = 0;
  // FTW_PHYS: report symbolic links as links and never descend through them.
  const int rc = ::nftw(path.c_str(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
  gRemoved = nullptr;
  gRemoveFailedPath = nullptr;
  if (rc != 0) {
    // If the callback failed, its saved errno and path are reported. If nftw itself failed, both
    // are unset, so its own errno and the starting path are used.
    errno = gRemoveErrno ? gRemoveErrno : errno;
    throwErrno("cannot remove", failed.empty() ? path : std::filesystem::path(failed));
  }
  return removed;
}

std::vector<std::string> directoryEntryNames(const std::filesystem::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw std::system_error(errno, std::generic_category(), "cannot list " + folder.string());
  std::vector<std::string> names;
  // readdir reports a failure only through errno, so it is cleared before each call.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  const int err = errno;
  ::closedir(dir);
  if (err != 0) throw std::system_error(err, std::generic_category(), "cannot list " + folder.string());
  return names;
}

std::uintmax_t allocatedSize(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  // st_blocks counts 512-byte units whatever the file system's block size. A 100000-byte file
  // stored in 25 blocks of 4096 has st_blocks 200, giving 102400.
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uintmax_t>(st.st_blocks) * 512u;
  std::uintmax_t sum = 0;
  std::error_code ec;
  // The iterator does not descend into folder links; each entry is looked at with lstat, so a
  // file link counts as the link.
  std::filesystem::recursive_directory_iterator it(path, std::filesystem::directory_options::skip_permission_denied, ec);
  // Errors arrive in ec instead of being thrown; one ends the walk, and sum keeps what was counted
  // so far.
  for (const std::filesystem::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) != 0 || S_ISDIR(entry.st_mode)) continue;
    sum += static_cast<std::uintmax_t>(entry.st_blocks) * 512u;
  }
  return sum;
}

std::optional<std::uintmax_t> availableCapacity(const std::filesystem::path& path) {
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for root and is counted in f_frsize units: 1000 blocks of
  // 4096 give 4096000. The cast comes first so the product is computed in the wide type.
  return static_cast<std::uintmax_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool isSymlink(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Replaces each maximal ill-formed subpart by one U+FFFD, as Unicode recommends (and as ICU and
// Qt decode), so the text shows the same here as in the application.
std::string displayPath(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  auto isContinuation = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out += bytes[i++];
      continue;
    }
    // Length of the sequence and the range its second byte must fall in (no overlong forms,
    // no surrogates, nothing above U+10FFFF).
    std::size_t length = 0;
    // Later bytes may be 80 to BF; only the second has tighter limits for some leads. After F4 it
    // must not exceed 8F, so F4 90 is rejected at the second byte.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // Starts one past the lead, so even a bad byte is consumed and the loop always advances.
    std::size_t end = i + 1;
    if (length != 0 && end < bytes.size()) {
      const auto second = static_cast<unsigned char>(bytes[end]);
      if (second >= low && second <= high) {
        ++end;
        while (end < i + length && end < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[end]))) ++end;
      }
    }
    // For E4 B8 followed by ".", length is 3 but end stops at i + 2, so both bytes become one
    // U+FFFD and "." is read next. A lead with length 0 is replaced alone.
    if (length != 0 && end == i + length) {
      out.append(bytes, i, length);
    } else {
      out += "\uFFFD";
    }
    i = end;
  }
  return out;
}

}  // namespace kelvara::platform::files
