#pragma once
// Text rule of the transcription's result mapping (MLEngine only). UTF-8. Thread-safe.

#include <string>
#include <string_view>

namespace kelvara::transcript_text {

/// Trims the space separators (general category Zs: U+0020, U+00A0, U+1680, U+2000–U+200A,
/// U+202F, U+205F, U+3000) and U+0009 from both ends. Other bytes, ill-formed ones included, are
/// kept.
std::string trimSpacesAndTabs(std::string_view text);

}  // namespace kelvara::transcript_text
