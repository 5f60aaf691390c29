#pragma once
// A file whose read blocks until the test lets it finish: a named pipe that a reader can open
// and that delivers its bytes only when `release` writes them. Tests only.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace kelvara::testing {

class SlowFile {
 public:
  explicit SlowFile(std::filesystem::path path) : path_(std::move(path)) { ::mkfifo(path_.c_str(), 0600); }
  ~SlowFile() {
    // A reader still waiting is let go with an empty file, so no thread stays blocked.
    release({});
    std::filesystem::remove(path_);
  }
  SlowFile(const SlowFile&) = delete;
  SlowFile& operator=(const SlowFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

  /// Waits (up to 5 s) for a reader to open the pipe, then writes `bytes` and closes it, which
  /// ends that read. False when no reader came.
  bool release(const QByteArray& bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int fd = -1;
    while ((fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::fcntl(fd, F_SETFL, 0);  // blocking writes from here on
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n <= 0) break;
      done += n;
    }
    ::close(fd);
    return done == bytes.size();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace kelvara::testing
