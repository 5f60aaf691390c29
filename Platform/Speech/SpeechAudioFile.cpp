/*
 * Reads 16-bit PCM out of WAV and CAF files and writes it as CAF, always as interleaved samples in
 * the host's byte order. Opening a reader walks the file's chunks once, in parseWav or parseCaf,
 * and keeps where the samples start, how many frames there are and their byte order; read() then
 * needs nothing but those and its own position. A writer puts out a complete header first with the
 * data size left open, appends samples with write(), and fills in the size in finish(), after
 * which it accepts no more calls. Each object owns one descriptor, with -1 meaning closed or moved
 * from, and failures are thrown as SpeechAudioFileError.
 */
#include "Platform/Speech/SpeechAudioFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace kelvara::platform {

std::string SpeechAudioFileError::localizedDescription() const {
  switch (kind_) {
    case Kind::notFound: return "The sound file can’t be found. Check that it is still where you chose it, then try again.";
    case Kind::unreadable: return "Kelvara cannot read this sound file. Check its permissions, then try again.";
    case Kind::unsupportedFormat:
      return "This sound file is not 16-bit PCM WAV or CAF, so it cannot be transcribed. Convert it, then try again.";
    case Kind::writeFailed:
      return "Kelvara could not write the sound file. Check that the disk has free space, then try again.";
  }
  // Reached only when kind_ holds a value that none of the cases names; leaving out a default
  // label lets the compiler warn about a newly added kind.
  return genericErrorDescription("");
}

std::string SpeechAudioFormat::description() const {
  const char* sample = commonFormat == SpeechSampleFormat::pcmInt16     ? "int16"
                       : commonFormat == SpeechSampleFormat::pcmFloat32 ? "float32"
                                                                        : "other";
  char buf[128];
  // For example "16000 Hz, 1 ch, int16, interleaved". %g drops trailing zeros and keeps six
  // significant digits, so two rates that differ beyond those read the same here.
  std::snprintf(buf, sizeof buf, "%g Hz, %d ch, %s, %s", sampleRate, channelCount, sample,
                isInterleaved ? "interleaved" : "planar");
  return buf;
}

namespace {

using Kind = SpeechAudioFileError::Kind;

// Being noreturn, it lets the parsers end on a call to it without returning a header. An err of 0
// means there is no system error to append to the message.
[[noreturn]] void fail(Kind kind, const std::filesystem::path& path, const std::string& what, int err = 0) {
  std::string message = what + ": " + path.string();
  if (err != 0) message += " (" + std::string(std::strerror(err)) + ")";
  throw SpeechAudioFileError(kind, message);
}

// Reads up to n bytes at offset; returns fewer only when the file ends first.
std::size_t preadUpTo(int fd, void* buf, std::size_t n, std::int64_t offset, const std::filesystem::path& path) {
  auto* p = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own offset alone, so the header walk and read() can each name
    // absolute offsets without disturbing one another.
    const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(Kind::unreadable, path, "cannot read audio file", errno);
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

// Reads exactly n bytes at offset; false when the file ends first.
bool preadAll(int fd, void* buf, std::size_t n, std::int64_t offset, const std::filesystem::path& path) {
  return preadUpTo(fd, buf, n, offset, path) == n;
}

// Writes at the descriptor's current offset, so successive calls append. A short write is not an
// error: the loop goes on with the rest. If a later part fails, the bytes already written stay in
// the file.
void writeAll(int fd, const void* buf, std::size_t n, const std::filesystem::path& path) {
  const auto* p = static_cast<const unsigned char*>(buf);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      fail(Kind::writeFailed, path, "cannot write audio file", errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
std::uint64_t be64(const unsigned char* p) {
  return (static_cast<std::uint64_t>(be32(p)) << 32) | be32(p + 4);
}
void putBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
void putBe64(unsigned char* p, std::uint64_t v) {
  putBe32(p, static_cast<std::uint32_t>(v >> 32));
  putBe32(p + 4, static_cast<std::uint32_t>(v));
}

// Swaps the bytes of every sample: between the file's byte order and the host's.
void swapBytes(std::span<std::int16_t> samples) {
  for (auto& s : samples) {
    // Goes through an unsigned value so that the right shift brings in zeros, not copies of the
    // sign bit: 0xFF80 becomes 0x80FF. The outer cast drops what the left shift pushed above 16
    // bits.
    const auto v = static_cast<std::uint16_t>(s);
    s = static_cast<std::int16_t>(static_cast<std::uint16_t>((v >> 8) | (v << 8)));
  }
}

constexpr std::uint32_t kCafFloatFlag = 1;
constexpr std::uint32_t kCafLittleEndianFlag = 2;

// What both parsers hand to the reader. dataOffset counts from the start of the file, and
// dataBytes is already limited to what the file holds. bigEndian stays false for WAV, whose
// samples are little-endian.
struct Header {
  SpeechAudioFormat format;
  bool bigEndian = false;
  std::int64_t dataOffset = 0;
  std::int64_t dataBytes = 0;
};

// Shared by both parsers and the writer. The channel limits matter beyond this check: they keep
// the later divisions by the channel count away from zero and channels * 2 far from overflow.
// Writing the test as !(rate >= 1) also turns away NaN, for which every comparison is false.
void checkPcm16(const std::filesystem::path& path, double rate, std::uint32_t channels, std::uint32_t bits) {
  if (bits != 16) fail(Kind::unsupportedFormat, path, "audio file is not 16-bit PCM");
  if (channels < 1 || channels > 16) fail(Kind::unsupportedFormat, path, "unsupported channel count in audio file");
  // From 1 Hz to 1 MHz: a CAF rate is a double, and one near zero would make every duration infinite.
  if (!(rate >= 1) || !std::isfinite(rate) || rate > 1e6) fail(Kind::unsupportedFormat, path, "invalid sample rate in audio file");
}

// Expects the caller to have matched the 12-byte RIFF/WAVE opening, so the walk starts at offset
// 12. Chunks other than format and data are skipped by their size, and the first data chunk ends
// the walk. Sizes are unsigned 32-bit values held in 64 bits, so the offset only grows and the
// loop ends.
Header parseWav(int fd, const std::filesystem::path& path, std::int64_t fileSize) {
  Header h;
  bool haveFormat = false;
  std::int64_t offset = 12;
  unsigned char chunk[8];
  while (offset + 8 <= fileSize && preadAll(fd, chunk, 8, offset, path)) {
    const std::int64_t size = le32(chunk + 4);
    const std::int64_t body = offset + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) fail(Kind::unsupportedFormat, path, "malformed WAV format chunk");
      // 40 bytes hold the extensible form. A plain 16-byte chunk fills only the start, and
      // anything past 40 bytes is left unread.
      unsigned char fmt[40] = {};
      if (!preadAll(fd, fmt, static_cast<std::size_t>(std::min<std::int64_t>(size, 40)), body, path))
        fail(Kind::unsupportedFormat, path, "truncated WAV format chunk");
      std::uint16_t tag = le16(fmt);
      if (tag == 0xFFFE) {
        if (size < 40) fail(Kind::unsupportedFormat, path, "malformed WAV extensible format chunk");
        tag = le16(fmt + 24);  // first two bytes of the sub-format GUID
      }
      if (tag != 1) fail(Kind::unsupportedFormat, path, "WAV audio is not linear PCM");
      const std::uint32_t channels = le16(fmt + 2);
      const double rate = le32(fmt + 4);
      const std::uint32_t bits = le16(fmt + 14);
      checkPcm16(path, rate, channels, bits);
      // A frame must be exactly its samples, 4 bytes for stereo, because read() computes file
      // offsets from channels * 2 with no room for padding.
      if (le16(fmt + 12) != channels * 2) fail(Kind::unsupportedFormat, path, "unexpected WAV block alignment");
      h.format = {rate, static_cast<int>(channels), SpeechSampleFormat::pcmInt16, true};
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) fail(Kind::unsupportedFormat, path, "WAV data before its format");
      h.dataOffset = body;
      // Streamed writers leave 0 or 0xFFFFFFFF here; the data then runs to the end of the file.
      const std::int64_t available = fileSize - body;
      // A size that promises more than the file has is cut down: with the body at 44 in a
      // 1044-byte file, a stated 2000 becomes 1000.
      h.dataBytes = (size == 0 || size == 0xFFFFFFFF) ? available : std::min(size, available);
      return h;
    }
    // Chunks start on even offsets, and the pad byte after an odd body is not part of its size: a
    // 5-byte body at 20 puts the next chunk at 26.
    offset = body + size + (size & 1);
  }
  fail(Kind::unsupportedFormat, path, "WAV file without audio data");
}

// Starts after the 8 bytes of type, version and flags that the caller has matched. Unlike WAV, the
// header fields are big-endian, sizes are signed 64-bit values that may be -1, and chunks are not
// padded. The samples' byte order is separate and comes from the description's flags.
Header parseCaf(int fd, const std::filesystem::path& path, std::int64_t fileSize) {
  Header h;
  bool haveFormat = false;
  std::int64_t offset = 8;
  unsigned char chunk[12];
  while (offset + 12 <= fileSize && preadAll(fd, chunk, 12, offset, path)) {
    const auto rawSize = static_cast<std::int64_t>(be64(chunk + 4));
    const std::int64_t body = offset + 12;
    if (std::memcmp(chunk, "desc", 4) == 0) {
      unsigned char d[32];
      if (rawSize < 32 || !preadAll(fd, d, 32, body, path)) fail(Kind::unsupportedFormat, path, "malformed CAF description");
      // The rate is stored as the bits of a big-endian IEEE double, so the integer is reassembled
      // first and then reinterpreted, not converted.
      const double rate = std::bit_cast<double>(be64(d));
      const std::uint32_t flags = be32(d + 12);
      const std::uint32_t bytesPerPacket = be32(d + 16);
      const std::uint32_t framesPerPacket = be32(d + 20);
      const std::uint32_t channels = be32(d + 24);
      const std::uint32_t bits = be32(d + 28);
      if (std::memcmp(d + 8, "lpcm", 4) != 0 || (flags & kCafFloatFlag) != 0)
        fail(Kind::unsupportedFormat, path, "CAF audio is not integer linear PCM");
      checkPcm16(path, rate, channels, bits);
      if (framesPerPacket != 1 || bytesPerPacket != channels * 2)
        fail(Kind::unsupportedFormat, path, "CAF audio is not interleaved 16-bit PCM");
      h.format = {rate, static_cast<int>(channels), SpeechSampleFormat::pcmInt16, true};
      h.bigEndian = (flags & kCafLittleEndianFlag) == 0;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) fail(Kind::unsupportedFormat, path, "CAF data before its description");
      h.dataOffset = body + 4;  // after the edit count
      // The file may end inside the 4-byte edit count, which would make the difference negative;
      // it then counts as no audio.
      const std::int64_t available = std::max<std::int64_t>(0, fileSize - h.dataOffset);
      // -1 marks a data chunk that runs to the end of the file.
      h.dataBytes = rawSize < 0 ? available : std::min(std::max<std::int64_t>(0, rawSize - 4), available);
      return h;
    }
    // A size past the end of the file ends the walk (and cannot overflow the offset).
    if (rawSize < 0 || rawSize > fileSize - body) break;
    offset = body + rawSize;
  }
  fail(Kind::unsupportedFormat, path, "CAF file without audio data");
}

}  // namespace

SpeechAudioFileReader::SpeechAudioFileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    fail(err == ENOENT || err == ENOTDIR ? Kind::notFound : Kind::unreadable, path, "cannot open audio file", err);
  }
  try {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(Kind::unreadable, path, "cannot inspect audio file", errno);
    // The length comes from st_size and all reading is by offset, neither of which works for a
    // pipe or a device.
    if (!S_ISREG(st.st_mode)) fail(Kind::unreadable, path, "not a regular file");
    const std::int64_t fileSize = st.st_size;
    unsigned char magic[12] = {};
    if (fileSize < 12 || !preadAll(fd_, magic, 12, 0, path)) fail(Kind::unsupportedFormat, path, "not a WAV or CAF file");
    Header h;
    if (std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) {
      h = parseWav(fd_, path, fileSize);
    } else if (std::memcmp(magic, "caff", 4) == 0 && magic[4] == 0 && magic[5] == 1) {
      h = parseCaf(fd_, path, fileSize);
    } else {
      fail(Kind::unsupportedFormat, path, "not a WAV or CAF file");
    }
    format_ = h.format;
    bigEndian_ = h.bigEndian;
    dataOffset_ = h.dataOffset;
    // Division rounds down, so a trailing partial frame is ignored: 4003 bytes of stereo give 1000
    // frames.
    length_ = h.dataBytes / (2 * format_.channelCount);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the descriptor has to
    // be closed here.
    close();
    throw;
  }
}

SpeechAudioFileReader::~SpeechAudioFileReader() { close(); }

// Takes over the descriptor and leaves -1 behind, so the source's destructor closes nothing and
// its read() returns 0. The read position moves along with it.
SpeechAudioFileReader::SpeechAudioFileReader(SpeechAudioFileReader&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), format_(o.format_), bigEndian_(o.bigEndian_), dataOffset_(o.dataOffset_),
      length_(o.length_), position_(o.position_), path_(std::move(o.path_)) {}

SpeechAudioFileReader& SpeechAudioFileReader::operator=(SpeechAudioFileReader&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    format_ = o.format_;
    bigEndian_ = o.bigEndian_;
    dataOffset_ = o.dataOffset_;
    length_ = o.length_;
    position_ = o.position_;
    path_ = std::move(o.path_);
  }
  return *this;
}

void SpeechAudioFileReader::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

double SpeechAudioFileReader::durationSeconds() const {
  return static_cast<double>(length_) / format_.sampleRate;
}

// Returns whole frames, at most what out can hold: 4096 samples take 2048 stereo frames. 0 means
// the end of the audio, a closed reader or no room in out; a read error throws and leaves the
// position where it was.
std::size_t SpeechAudioFileReader::read(std::span<std::int16_t> out, std::size_t frameCount) {
  if (fd_ < 0) return 0;
  const auto channels = static_cast<std::size_t>(format_.channelCount);
  frameCount = std::min(frameCount, out.size() / channels);
  frameCount = std::min<std::size_t>(frameCount, static_cast<std::size_t>(length_ - position_));
  if (frameCount == 0) return 0;
  const std::size_t bytes = frameCount * channels * 2;
  const std::int64_t offset = dataOffset_ + position_ * static_cast<std::int64_t>(channels) * 2;
  // Fewer bytes than asked: the file was cut short after its header was read.
  const std::size_t done = preadUpTo(fd_, out.data(), bytes, offset, path_);
  // If the file ends inside a frame, the odd bytes are dropped; they may already lie in out,
  // beyond the frames reported.
  const std::size_t frames = done / (channels * 2);
  const bool fileBig = bigEndian_;
  const bool hostBig = std::endian::native == std::endian::big;
  if (fileBig != hostBig) swapBytes(out.first(frames * channels));
  position_ += static_cast<std::int64_t>(frames);
  // Shortening the length makes later reads return 0 and durationSeconds() give what was really
  // there.
  if (frames < frameCount) length_ = position_;
  return frames;
}

// The format is checked before the file is created, so an unsuitable one leaves nothing on disk.
// Creation is exclusive: an existing file, or a symbolic link at that name, makes it fail and is
// not overwritten. The new file is readable and writable by its owner only.
SpeechAudioFileWriter::SpeechAudioFileWriter(const std::filesystem::path& path, const SpeechAudioFormat& format)
    : format_(format), path_(path) {
  if (format.commonFormat != SpeechSampleFormat::pcmInt16 || !format.isInterleaved)
    fail(Kind::writeFailed, path, "the speech audio writer only writes interleaved 16-bit PCM");
  // A negative count becomes 0, which the check refuses, where a bare cast would turn it into a
  // huge number.
  checkPcm16(path, format.sampleRate, static_cast<std::uint32_t>(std::max(0, format.channelCount)), 16);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) fail(Kind::writeFailed, path, "cannot create audio file", errno);
  try {
    // File header, desc chunk (32 bytes of body), data chunk header and its edit count.
    std::array<unsigned char, 8 + 12 + 32 + 12 + 4> header{};
    unsigned char* p = header.data();
    std::memcpy(p, "caff", 4);
    p[4] = 0;
    p[5] = 1;  // version 1, flags 0
    p += 8;
    std::memcpy(p, "desc", 4);
    putBe64(p + 4, 32);
    p += 12;
    putBe64(p, std::bit_cast<std::uint64_t>(format.sampleRate));
    std::memcpy(p + 8, "lpcm", 4);
    putBe32(p + 12, kCafLittleEndianFlag);
    putBe32(p + 16, static_cast<std::uint32_t>(format.channelCount * 2));
    putBe32(p + 20, 1);
    putBe32(p + 24, static_cast<std::uint32_t>(format.channelCount));
    putBe32(p + 28, 16);
    p += 32;
    std::memcpy(p, "data", 4);
    // With the size at -1, parseCaf takes the data to run to the end of the file, so a file whose
    // writer never reached finish() can still be read.
    putBe64(p + 4, static_cast<std::uint64_t>(-1));  // open until finish()
    // Works out to 8 + 12 + 32 + 4 = 56, the place finish() overwrites; the samples themselves
    // start at 68.
    dataSizeOffset_ = p + 4 - header.data();
    p += 12;
    putBe32(p, 0);  // edit count
    writeAll(fd_, header.data(), header.size(), path_);
  } catch (...) {
    close();
    throw;
  }
}

SpeechAudioFileWriter::~SpeechAudioFileWriter() { close(); }

SpeechAudioFileWriter::SpeechAudioFileWriter(SpeechAudioFileWriter&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), format_(o.format_), frames_(o.frames_), dataSizeOffset_(o.dataSizeOffset_),
      path_(std::move(o.path_)) {}

SpeechAudioFileWriter& SpeechAudioFileWriter::operator=(SpeechAudioFileWriter&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = std::exchange(o.fd_, -1);
    format_ = o.format_;
    frames_ = o.frames_;
    dataSizeOffset_ = o.dataSizeOffset_;
    path_ = std::move(o.path_);
  }
  return *this;
}

// Only releases the descriptor: it neither fills in the data size nor removes the file. Resetting
// to -1 makes repeated calls harmless.
void SpeechAudioFileWriter::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Takes whole frames only, since a partial one would shift the channels of everything after it. An
// empty span does nothing, but on a finished writer even that throws.
void SpeechAudioFileWriter::write(std::span<const std::int16_t> interleaved) {
  if (fd_ < 0) fail(Kind::writeFailed, path_, "audio file already finished");
  const auto channels = static_cast<std::size_t>(format_.channelCount);
  if (interleaved.size() % channels != 0) fail(Kind::writeFailed, path_, "partial frame written to audio file");
  if (interleaved.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    writeAll(fd_, interleaved.data(), interleaved.size_bytes(), path_);
  } else {
    std::vector<std::int16_t> swapped(interleaved.begin(), interleaved.end());
    // The caller's samples are const, so a big-endian host swaps a copy to match the little-endian
    // flag in the header.
    swapBytes(swapped);
    writeAll(fd_, swapped.data(), swapped.size() * 2, path_);
  }
  // Counted only after everything was written, so a write that throws adds no frames to the size
  // finish() stores.
  frames_ += static_cast<std::int64_t>(interleaved.size() / channels);
}

// Must come after the last write(). It stores the real data size over the -1 and closes the file;
// whether it succeeds or throws, the writer is closed afterwards.
void SpeechAudioFileWriter::finish() {
  if (fd_ < 0) fail(Kind::writeFailed, path_, "audio file already finished");
  unsigned char size[8];
  // The chunk's size includes its 4-byte edit count: 1000 stereo frames give 1000 * 2 * 2 + 4 =
  // 4004, from which parseCaf subtracts the 4 again.
  putBe64(size, static_cast<std::uint64_t>(frames_ * format_.channelCount * 2 + 4));
  ssize_t w;
  do {
    w = ::pwrite(fd_, size, 8, static_cast<off_t>(dataSizeOffset_));
  } while (w < 0 && errno == EINTR);
  if (w != 8) {
    // A short write sets no errno, so it is reported as an I/O error. The value is saved before
    // close(), which may change errno.
    const int err = w < 0 ? errno : EIO;
    close();
    fail(Kind::writeFailed, path_, "cannot finish audio file", err);
  }
  // The member is cleared before closing, so the destructor cannot close the same number again
  // when this close reports an error. That error counts as a failed write, because some file
  // systems report lost data only here.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) fail(Kind::writeFailed, path_, "cannot finish audio file", errno);
}

}  // namespace kelvara::platform
