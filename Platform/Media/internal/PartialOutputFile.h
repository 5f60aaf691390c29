#pragma once
// Internal: the file a muxer writes, kept under a temporary name beside its destination until
// it is complete.
//
// - The constructor creates ".<destination name>.<random>.partial" in the destination's folder
//   exclusively (never following or reusing an existing entry). The destination itself is not
//   touched until commit().
// - attach() makes the temporary file the muxer's output. A muxer that re-reads what it wrote
//   (the MP4 muxer's faststart pass moves the index to the front) gets a reader over the same
//   descriptor, never a second open by name.
// - commit() flushes and syncs the file, refuses an empty one, renames it over the destination
//   and syncs the folder. Until then, and whenever commit() fails, the destructor (or discard())
//   removes the temporary file: no partial output is ever left behind.
// - One thread at a time. Errors: MediaError (ioFailed for the file steps).

#include <filesystem>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kelvara::platform::detail {

class PartialOutputFile {
 public:
  explicit PartialOutputFile(const std::filesystem::path& destination);
  ~PartialOutputFile();
  PartialOutputFile(const PartialOutputFile&) = delete;
  PartialOutputFile& operator=(const PartialOutputFile&) = delete;

  const std::filesystem::path& destination() const { return destination_; }
  /// Empty once the file is committed or discarded.
  const std::filesystem::path& temporaryPath() const { return temporary_; }

  /// Sets the muxer's output to this file (custom I/O; the muxer must not close it itself).
  void attach(AVFormatContext* muxer);
  /// Moves the complete file into place. `muxer` (attached, trailer written) is flushed first.
  void commit(AVFormatContext* muxer);
  /// Removes the temporary file unless committed; frees the I/O context. Idempotent.
  void discard() noexcept;
  /// Frees the I/O context (after the muxer that used it is gone or detached).
  void releaseIo(AVFormatContext* muxer) noexcept;

 private:
  static int readPacket(void* opaque, std::uint8_t* buf, int size);
  static int writePacket(void* opaque, std::uint8_t* buf, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  static int openForReading(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);
  static int closeReader(AVFormatContext* s, AVIOContext* pb);

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  AVIOContext* io_ = nullptr;
  bool committed_ = false;
};

}  // namespace kelvara::platform::detail
