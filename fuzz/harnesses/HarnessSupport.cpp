/*
 * Gives the harnesses a way to stop the process on a broken invariant and a place on disk for
 * inputs that have to be read as files. writeScratchFile builds its path from scratchFolder, whose
 * first call creates the directory through a static ScratchFolder and whose later calls reuse it.
 * File system failures throw std::system_error instead of going through violated.
 */
#include "fuzz/harnesses/HarnessSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace kelvara::fuzz {
namespace {

struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated buffer.
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path = buffer.data();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

void violated(std::string_view harness, const std::string& what) {
  std::fprintf(stderr, "fuzz harness %.*s: %s\n", static_cast<int>(harness.size()), harness.data(), what.c_str());
  std::fflush(stderr);
  std::abort();
}

const std::filesystem::path& scratchFolder() {
  static const ScratchFolder folder;
  return folder.path;
}

std::filesystem::path writeScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path path = scratchFolder() / name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from done; an interrupted call
  // is retried.
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      throw std::system_error(err, std::generic_category(), "write " + path.string());
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), "close " + path.string());
  return path;
}

}  // namespace kelvara::fuzz
