#pragma once
// Makes a file or folder immutable (chattr +i) for the life of the object, so that even root
// cannot remove it, write into it or change what is in it: a removal or a write fails the way a
// busy or protected file makes it fail on a user's disk. ok() says whether the file system
// allowed it (tests skip or take another way when not). Tests only.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace kelvara::testing {

class ImmutableEntry {
 public:
  explicit ImmutableEntry(std::filesystem::path path) : path_(std::move(path)) { ok_ = setFlag(true); }
  ~ImmutableEntry() {
    if (ok_) setFlag(false);
  }
  ImmutableEntry(const ImmutableEntry&) = delete;
  ImmutableEntry& operator=(const ImmutableEntry&) = delete;

  bool ok() const { return ok_; }

 private:
  bool setFlag(bool on) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path path_;
  bool ok_ = false;
};

}  // namespace kelvara::testing
