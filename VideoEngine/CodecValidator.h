#pragma once
// Refuses videos whose codec or protection the analysis cannot handle.
//
// Stateless and thread-safe; each call opens the file afresh. Blocking: call it on a worker
// thread. I/O is interrupted when the calling task is cancelled (kelvara::CancellationError).

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "Platform/Media/FourCharCode.h"

namespace kelvara {

class CodecValidator {
 public:
  /// Checks the first video track's codec. Order: no video track, protection, VP9, AV1, then
  /// membership in supportedSubtypes(). Throws UnsupportedCodecError, or platform::MediaError
  /// when the file cannot be opened as media.
  void validate(const std::filesystem::path& url) const;

  /// avc1, hvc1, ap4h, apcn, apch, apcs, apco. (hev1 and ap4x are not supported.)
  static const std::unordered_set<platform::FourCharCode>& supportedSubtypes();

  /// The four characters, most significant byte first; "????" when they are not ASCII.
  static std::string fourCCText(platform::FourCharCode subtype);

  /// The code of a four-character text, first byte most significant.
  static platform::FourCharCode fourCharCode(std::string_view text) { return platform::fourCharCode(text); }
};

}  // namespace kelvara
