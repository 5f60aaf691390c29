#pragma once
// Uncompressed 16-bit PCM audio files as the speech recogniser reads them.
//
// The reader opens RIFF/WAVE files (PCM or WAVE_FORMAT_EXTENSIBLE PCM) and Core Audio Format
// (CAF) files whose audio is 16-bit integer linear PCM, interleaved, little- or big-endian, at
// 1 Hz to 1 MHz. Anything else — compressed audio, other sample sizes or rates, a truncated
// header — is refused with
// SpeechAudioFileError, so callers can fall back to a general decoder.
//
// The writer creates a CAF file of 16-bit little-endian interleaved PCM. It creates the file
// exclusively (O_CREAT | O_EXCL, mode 0600) so that a file or symbolic link planted at a
// guessed name in a shared temporary folder is never written through. The data chunk's size is
// written when finish() is called; a file left unfinished still reads back (CAF allows an open
// data chunk running to the end of the file).
//
// Neither class is thread-safe; each belongs to one thread at a time. Frames are counted per
// channel (one frame = one sample of every channel). Both are move-only and close their file on
// destruction.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

#include "Platform/Errors/Errors.h"
#include "Platform/Speech/SpeechAudioFormat.h"

namespace kelvara::platform {

/// what() is the developer's account (it may name the file); people read a plain sentence by kind.
class SpeechAudioFileError : public LocalizedError {
 public:
  enum class Kind {
    notFound,           ///< nothing at the path
    unreadable,         ///< it exists but cannot be opened or read (permissions, a folder, I/O)
    unsupportedFormat,  ///< not a WAV or CAF file of 16-bit linear PCM
    writeFailed,        ///< creating or writing the output failed (exists already, disk full, ...)
  };
  SpeechAudioFileError(Kind kind, const std::string& message) : kind_(kind), message_(message) {}
  Kind kind() const noexcept { return kind_; }
  const char* what() const noexcept override { return message_.c_str(); }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "Speech.SpeechAudioFileError"; }
  long errorCode() const noexcept override { return static_cast<long>(kind_); }

 private:
  Kind kind_;
  std::string message_;
};

class SpeechAudioFileReader {
 public:
  /// Opens the file and reads its header. Throws SpeechAudioFileError.
  explicit SpeechAudioFileReader(const std::filesystem::path& path);
  ~SpeechAudioFileReader();
  SpeechAudioFileReader(SpeechAudioFileReader&& other) noexcept;
  SpeechAudioFileReader& operator=(SpeechAudioFileReader&& other) noexcept;
  SpeechAudioFileReader(const SpeechAudioFileReader&) = delete;
  SpeechAudioFileReader& operator=(const SpeechAudioFileReader&) = delete;

  /// The stored format (always pcmInt16, interleaved).
  const SpeechAudioFormat& processingFormat() const { return format_; }
  /// Total frames in the file.
  std::int64_t length() const { return length_; }
  /// Frames read so far (the next frame to be read).
  std::int64_t framePosition() const { return position_; }
  /// Duration in seconds (length ÷ sample rate).
  double durationSeconds() const;

  /// Reads up to frameCount frames into out (interleaved, host byte order; out must hold
  /// frameCount × channelCount samples). Returns the frames read: fewer than asked only at the
  /// end of the file (a file cut short reads as ending early). Throws SpeechAudioFileError on an
  /// I/O error.
  std::size_t read(std::span<std::int16_t> out, std::size_t frameCount);

 private:
  void close() noexcept;
  int fd_ = -1;
  SpeechAudioFormat format_{};
  bool bigEndian_ = false;
  std::int64_t dataOffset_ = 0;
  std::int64_t length_ = 0;
  std::int64_t position_ = 0;
  std::filesystem::path path_;
};

class SpeechAudioFileWriter {
 public:
  /// Creates a new CAF file at path (which must not exist) for the given format; the format must
  /// be pcmInt16, interleaved, with a rate from 1 Hz to 1 MHz and 1–16 channels. Throws SpeechAudioFileError.
  SpeechAudioFileWriter(const std::filesystem::path& path, const SpeechAudioFormat& format);
  ~SpeechAudioFileWriter();
  SpeechAudioFileWriter(SpeechAudioFileWriter&& other) noexcept;
  SpeechAudioFileWriter& operator=(SpeechAudioFileWriter&& other) noexcept;
  SpeechAudioFileWriter(const SpeechAudioFileWriter&) = delete;
  SpeechAudioFileWriter& operator=(const SpeechAudioFileWriter&) = delete;

  const SpeechAudioFormat& format() const { return format_; }
  /// Frames written so far.
  std::int64_t length() const { return frames_; }

  /// Appends interleaved samples (a whole number of frames). Throws SpeechAudioFileError.
  void write(std::span<const std::int16_t> interleaved);
  /// Writes the final data size and closes the file. Throws SpeechAudioFileError.
  void finish();

 private:
  void close() noexcept;
  int fd_ = -1;
  SpeechAudioFormat format_{};
  std::int64_t frames_ = 0;
  std::int64_t dataSizeOffset_ = 0;
  std::filesystem::path path_;
};

}  // namespace kelvara::platform
