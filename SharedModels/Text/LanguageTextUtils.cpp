/*
 * Appends the texts in order, with a space before each but the first for spaced languages; an
 * empty element still gets its space.
 */
#include "SharedModels/Text/LanguageTextUtils.h"

namespace kelvara::LanguageTextUtils {

std::string join(const std::vector<std::string>& texts, ContentLanguage language) {
  const bool spaced = language == ContentLanguage::english || language == ContentLanguage::korean;
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0 && spaced) out += ' ';
    out += texts[i];
  }
  return out;
}

}  // namespace kelvara::LanguageTextUtils
