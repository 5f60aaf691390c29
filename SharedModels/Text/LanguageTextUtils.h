#pragma once
// Joins word texts the way each content language writes them.

#include <string>
#include <string_view>
#include <vector>

#include "SharedModels/ContentLanguage.h"

namespace kelvara::LanguageTextUtils {

/// No separator for chinese, traditionalChinese and japanese; one U+0020 for english and korean.
std::string join(const std::vector<std::string>& texts, ContentLanguage language);

}  // namespace kelvara::LanguageTextUtils
