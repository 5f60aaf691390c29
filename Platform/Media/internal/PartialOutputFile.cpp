/*
 * Gives a muxer a temporary file to write into and renames that file over the destination once it
 * is complete. attach() lends the muxer an AVIOContext whose callbacks do positioned I/O on one
 * descriptor, and installs hooks so that a read-back by the muxer gets a second context on that
 * same descriptor. commit() needs an earlier attach() and a finished trailer. Each context owns a
 * heap Cursor through its opaque pointer, while the descriptor belongs to the object and is closed
 * by commit() or discard().
 */
#include "Platform/Media/internal/PartialOutputFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "Platform/Media/MediaError.h"

namespace kelvara::platform::detail {

namespace {

// Twelve hex digits from six kernel random bytes, high nibble first, so 0xA7 gives "a7". getrandom
// may be interrupted or return fewer bytes than asked, hence the loop.
std::string randomSuffix() {
  unsigned char bytes[6];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw MediaError(MediaError::Kind::ioFailed, "getrandom", AVERROR(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

// A bare name such as "out.mp4" has an empty parent path, which open() would refuse, so it stands
// for the current folder.
std::filesystem::path folderOf(const std::filesystem::path& destination) {
  return destination.parent_path().empty() ? std::filesystem::path(".") : destination.parent_path();
}

// A position of its own in the shared descriptor: the writer and a muxer's second-pass reader
// use pwrite/pread, so neither moves the other.
struct Cursor {
  int fd = -1;
  std::int64_t position = 0;
};

constexpr int kBufferSize = 256 * 1024;

// On success the context owns the cursor and freeIo deletes it; on null the cursor is still the
// caller's to delete.
AVIOContext* makeIo(Cursor* cursor, bool writable, int (*read)(void*, std::uint8_t*, int),
                    int (*write)(void*, std::uint8_t*, int), std::int64_t (*seek)(void*, std::int64_t, int)) {
  // The buffer must come from av_malloc, because libavformat may free or replace it with its own
  // allocator.
  auto* bytes = static_cast<unsigned char*>(av_malloc(kBufferSize));
  if (!bytes) return nullptr;
  AVIOContext* io = avio_alloc_context(bytes, kBufferSize, writable ? 1 : 0, cursor, read, write, seek);
  if (!io) {
    av_free(bytes);
    return nullptr;
  }
  io->seekable = AVIO_SEEKABLE_NORMAL;
  return io;
}

void freeIo(AVIOContext*& io) noexcept {
  if (!io) return;
  delete static_cast<Cursor*>(io->opaque);
  // Frees whatever buffer the context holds now, which need not be the one makeIo allocated.
  // avio_context_free then nulls the caller's pointer, so freeing twice does nothing.
  av_freep(&io->buffer);
  avio_context_free(&io);
}

}  // namespace

PartialOutputFile::PartialOutputFile(const std::filesystem::path& destination) : destination_(destination) {
  if (destination_.filename().empty())
    throw MediaError(MediaError::Kind::invalidArgument, "output file", 0, "the destination has no file name");
  const auto folder = folderOf(destination_);
  // Only a name that is already taken is worth another try; other errors end the loop at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto candidate = folder / ("." + destination_.filename().string() + "." + randomSuffix() + ".partial");
    // Private to the user, as everything in the data folder is (the umask can only narrow it).
    fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      temporary_ = candidate;
      return;
    }
    if (errno != EEXIST) throw MediaError(MediaError::Kind::ioFailed, "open", AVERROR(errno), candidate.string());
  }
  throw MediaError(MediaError::Kind::ioFailed, "open", AVERROR(EEXIST), "no free temporary name");
}

PartialOutputFile::~PartialOutputFile() { discard(); }

int PartialOutputFile::readPacket(void* opaque, std::uint8_t* buf, int size) {
  auto* c = static_cast<Cursor*>(opaque);
  while (true) {
    const ssize_t n = ::pread(c->fd, buf, static_cast<std::size_t>(size), c->position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    // End of file has to be AVERROR_EOF, since libavformat does not take 0 from a read callback as
    // the end.
    if (n == 0) return AVERROR_EOF;
    c->position += n;
    return static_cast<int>(n);
  }
}

int PartialOutputFile::writePacket(void* opaque, std::uint8_t* buf, int size) {
  auto* c = static_cast<Cursor*>(opaque);
  int done = 0;
  // pwrite may store less than asked, so the rest is retried from the advanced position.
  while (done < size) {
    const ssize_t n = ::pwrite(c->fd, buf + done, static_cast<std::size_t>(size - done), c->position);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    done += static_cast<int>(n);
    c->position += n;
  }
  return done;
}

std::int64_t PartialOutputFile::seek(void* opaque, std::int64_t offset, int whence) {
  auto* c = static_cast<Cursor*>(opaque);
  struct stat st;
  if (fstat(c->fd, &st) != 0) return AVERROR(errno);
  // AVSEEK_FORCE is a hint that may be combined with the mode, so it is masked off. AVSEEK_SIZE
  // only asks for the length and leaves the position alone.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return st.st_size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += c->position; break;
    case SEEK_END: offset += st.st_size; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  c->position = offset;
  return offset;
}

// The muxer's second pass reads its own output back; it gets the descriptor we already hold.
int PartialOutputFile::openForReading(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  // attach() stored the object in the muxer's opaque field. The URL is ignored, and the new cursor
  // starts at 0 without moving the writer's.
  auto* self = static_cast<PartialOutputFile*>(s->opaque);
  if (!self || self->fd_ < 0 || (flags & AVIO_FLAG_WRITE)) return AVERROR(EPERM);
  auto* cursor = new (std::nothrow) Cursor{self->fd_, 0};
  if (!cursor) return AVERROR(ENOMEM);
  *pb = makeIo(cursor, false, &readPacket, nullptr, &seek);
  if (!*pb) {
    delete cursor;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int PartialOutputFile::closeReader(AVFormatContext*, AVIOContext* pb) {
  freeIo(pb);
  return 0;
}

void PartialOutputFile::attach(AVFormatContext* muxer) {
  if (fd_ < 0) throw MediaError(MediaError::Kind::invalidArgument, "output file", 0, "already closed");
  // A second attach() reuses the same context and continues at its position.
  if (!io_) {
    auto* cursor = new Cursor{fd_, 0};
    io_ = makeIo(cursor, true, &readPacket, &writePacket, &seek);
    if (!io_) {
      delete cursor;
      throw MediaError(MediaError::Kind::encodeFailed, "avio_alloc_context", AVERROR(ENOMEM));
    }
  }
  muxer->pb = io_;
  muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
  muxer->opaque = this;
  muxer->io_open = &openForReading;
  muxer->io_close2 = &closeReader;
}

void PartialOutputFile::commit(AVFormatContext* muxer) {
  if (fd_ < 0 || !io_) throw MediaError(MediaError::Kind::invalidArgument, "output file", 0, "not open");
  // avio_flush returns nothing; a failed write is only kept in the context's error field, which
  // must be read before releaseIo frees it.
  avio_flush(io_);
  if (io_->error < 0) throw MediaError(MediaError::Kind::ioFailed, "write", io_->error, temporary_.filename().string());
  releaseIo(muxer);
  struct stat st;
  if (fstat(fd_, &st) != 0) throw MediaError(MediaError::Kind::ioFailed, "fstat", AVERROR(errno));
  if (st.st_size <= 0) throw MediaError(MediaError::Kind::encodeFailed, "output file", 0, "nothing was written");
  // The data must reach the disk before the rename, or a crash could leave the destination's name
  // on an incomplete file.
  if (::fsync(fd_) != 0) throw MediaError(MediaError::Kind::ioFailed, "fsync", AVERROR(errno));
  const int rc = ::close(fd_);
  // Cleared before the result is checked: Linux releases the descriptor even when close fails, and
  // discard() must not close it again.
  fd_ = -1;
  if (rc != 0) throw MediaError(MediaError::Kind::ioFailed, "close", AVERROR(errno));
  if (std::rename(temporary_.c_str(), destination_.c_str()) != 0)
    throw MediaError(MediaError::Kind::ioFailed, "rename", AVERROR(errno), destination_.filename().string());
  // Set only after the rename, so that an exception from an earlier step still lets discard()
  // unlink the temporary file.
  committed_ = true;
  temporary_.clear();
  // The new name is durable once the folder is synced.
  const int dirFd = ::open(folderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failure to open or sync the folder is not reported, because the file is already in place.
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
}

void PartialOutputFile::releaseIo(AVFormatContext* muxer) noexcept {
  if (muxer && muxer->pb == io_) muxer->pb = nullptr;
  freeIo(io_);
}

void PartialOutputFile::discard() noexcept {
  freeIo(io_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!committed_ && !temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
}

}  // namespace kelvara::platform::detail
