/*
 * Builds the two texts of a media failure: a technical one composed once at construction and a
 * user-facing one chosen on request. The user text looks at the error code first, where it tells
 * more than the kind does, and then falls back to one sentence per kind.
 */
#include "Platform/Media/MediaError.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace kelvara::platform {
namespace {
// Empty parts are left out together with their separator: "avformat_open_input", ENOENT and
// "clip.mov" give "avformat_open_input: clip.mov: No such file or directory", while code 0 adds no
// error text.
std::string compose(const std::string& operation, int averror, const std::string& detail) {
  std::string text = operation;
  if (!detail.empty()) text += ": " + detail;
  if (averror != 0) text += ": " + averrorText(averror);
  return text;
}
}  // namespace

// what_ is composed from the member operation_, because the parameter has been moved from by then.
// This relies on operation_ being declared before what_.
MediaError::MediaError(Kind kind, std::string operation, int averror, std::string detail)
    : kind_(kind), averror_(averror), operation_(std::move(operation)), what_(compose(operation_, averror, detail)) {}

std::string MediaError::localizedDescription() const {
  // Tested before the kind, so a full disk or an exhausted quota gets the same advice whichever
  // step ran into it.
  if (averror_ == AVERROR(ENOSPC) || averror_ == AVERROR(EDQUOT)) return diskFullDescription;
  if (kind_ == Kind::openFailed && averror_ == AVERROR(ENOENT)) {
    return "The file can’t be found. Check that it is still where you chose it, then try again.";
  }
  if (kind_ == Kind::openFailed && (averror_ == AVERROR(EACCES) || averror_ == AVERROR(EPERM))) {
    return "Kelvara is not allowed to read this file. Check its permissions, then try again.";
  }
  switch (kind_) {
    case Kind::openFailed:
      return "This file can’t be opened: it is empty, damaged or incomplete, or not a video or sound file. Choose "
             "another file.";
    case Kind::noVideoTrack: return "This file has no video track. Choose a video file.";
    case Kind::noAudioTrack: return "This file has no sound track. Choose a file with sound.";
    case Kind::unsupported:
      return "This file uses a format Kelvara cannot read. Convert it to H.264 video with AAC sound, then try again.";
    case Kind::decodeFailed:
      return "The file could not be read to the end: it may be damaged or incomplete. Try another copy of it.";
    case Kind::encodeFailed:
      return "Kelvara could not write the new video or sound file. Check that the disk has free space, then try again.";
    case Kind::ioFailed:
      return "Kelvara could not write a file it needs. Check that the disk has free space and that Kelvara may write "
             "to its data folder, then try again.";
    case Kind::invalidArgument:
      return "Kelvara cannot make this video or sound with the times or settings asked for. Check them, then try "
             "again.";
  }
  // The switch has no default, which lets the compiler warn about an unhandled kind; this line
  // only serves a value outside the enumeration.
  return genericErrorDescription("");
}

std::string averrorText(int averror) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  // av_strerror returns a negative value for a code it does not know; the number is then kept in
  // the text so that it can still be looked up.
  if (av_strerror(averror, buffer, sizeof buffer) < 0) return "error " + std::to_string(averror);
  return buffer;
}

}  // namespace kelvara::platform
