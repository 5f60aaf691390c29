#pragma once
// One line of a restore-punctuation result.

#include <string>

namespace kelvara {

struct LLMCaptionLine {
  std::string source;       ///< the run of the clip's transcript text the line covers, as sent
  std::string displayText;  ///< the line as shown, with punctuation restored

  bool operator==(const LLMCaptionLine&) const = default;
};

}  // namespace kelvara
