#pragma once
// Text rule of the transcription's result mapping (MLEngine only). UTF-8; ill-formed sequences
// count as U+FFFD (which is not trimmed). Thread-safe.

#include <string>
#include <string_view>

namespace kelvara::transcript_text {

/// Trims space separators (general category Zs) and U+0009 from both ends.
std::string trimSpacesAndTabs(std::string_view text);

}  // namespace kelvara::transcript_text
