#pragma once
// One non-blocking attempt at an exclusive flock(2) on an open descriptor, shared by the run lock
// and the render lock.

#include <sys/file.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace kelvara::detail {

/// True when the lock was taken, false when another descriptor holds it. An interrupted call is
/// retried; any other failure throws std::system_error naming `what`. The descriptor stays open
/// either way.
inline bool tryLockExclusive(int fd, const std::filesystem::path& what) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) return false;
    throw std::system_error(err, std::generic_category(), "cannot lock " + what.string());
  }
}

}  // namespace kelvara::detail
