#pragma once
// Content-language codes of the language-model service's wire format.

#include <optional>
#include <string_view>

#include "SharedModels/ContentLanguage.h"

namespace kelvara {

/// "en", "zh", "zh-Hant", "ja", "ko". Simplified Chinese is "zh" on this wire, not the
/// "zh-Hans" that code(ContentLanguage) gives for text layout.
constexpr std::string_view wireLanguageCode(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "en";
    case ContentLanguage::chinese: return "zh";
    case ContentLanguage::traditionalChinese: return "zh-Hant";
    case ContentLanguage::japanese: return "ja";
    case ContentLanguage::korean: return "ko";
  }
  return "en";
}

/// The language of a wire code (exact match), or nothing.
constexpr std::optional<ContentLanguage> contentLanguageFromWireCode(std::string_view code) {
  for (auto language : {ContentLanguage::english, ContentLanguage::chinese, ContentLanguage::traditionalChinese,
                        ContentLanguage::japanese, ContentLanguage::korean}) {
    if (wireLanguageCode(language) == code) return language;
  }
  return std::nullopt;
}

}  // namespace kelvara
