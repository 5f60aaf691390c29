#pragma once
// The one error type of the media layer. Every FFmpeg failure becomes a MediaError carrying
// what was attempted and FFmpeg's own description; a malformed file yields a MediaError, never
// a crash. Cancellation observed by media operations is kelvara::CancellationError.
//
// what() is the developer's text ("avformat_open_input: <file>: Invalid data found when
// processing input"); localizedDescription() says by kind what a person can do, and that the
// disk is full when FFmpeg's code is ENOSPC whatever the step.

#include <string>

#include "Platform/Errors/Errors.h"

namespace kelvara::platform {

class MediaError : public LocalizedError {
 public:
  enum class Kind {
    openFailed,      ///< the file cannot be opened or is not a media file FFmpeg understands
    noVideoTrack,    ///< the operation needs a video track and there is none
    noAudioTrack,    ///< the operation needs an audio track and there is none
    unsupported,     ///< no decoder/encoder for the codec, or a layout this layer does not handle
    decodeFailed,    ///< reading or decoding failed part-way
    encodeFailed,    ///< encoding or muxing failed
    ioFailed,        ///< a file-system step (temporary file, rename) failed
    invalidArgument, ///< the caller asked for something impossible
  };

  /// `operation` names the step ("avformat_open_input"); `averror` is FFmpeg's code or 0.
  MediaError(Kind kind, std::string operation, int averror = 0, std::string detail = {});

  Kind kind() const noexcept { return kind_; }
  int averror() const noexcept { return averror_; }
  const std::string& operation() const noexcept { return operation_; }

  const char* what() const noexcept override { return what_.c_str(); }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "FFmpeg"; }
  long errorCode() const noexcept override { return averror_; }

 private:
  Kind kind_;
  int averror_;
  std::string operation_;
  std::string what_;
};

/// FFmpeg's text for an AVERROR code.
std::string averrorText(int averror);

}  // namespace kelvara::platform
