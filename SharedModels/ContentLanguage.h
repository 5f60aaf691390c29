#pragma once
// The spoken language of a video. The raw text is the persisted form (JSON values and the
// library_videos.content_language column); allCases is the order the language pickers offer.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

enum class ContentLanguage { english, chinese, traditionalChinese, japanese, korean };

template <>
struct platform::RawEnumTraits<ContentLanguage> {
  static constexpr std::array cases{
      std::pair{ContentLanguage::english, std::string_view{"english"}},
      std::pair{ContentLanguage::chinese, std::string_view{"chinese"}},
      std::pair{ContentLanguage::traditionalChinese, std::string_view{"traditionalChinese"}},
      std::pair{ContentLanguage::japanese, std::string_view{"japanese"}},
      std::pair{ContentLanguage::korean, std::string_view{"korean"}},
  };
};

/// The language's name in its own script (UTF-8), as the pickers show it.
constexpr std::string_view displayName(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "English";
    case ContentLanguage::chinese: return "简体中文";
    case ContentLanguage::traditionalChinese: return "繁體中文";
    case ContentLanguage::japanese: return "日本語";
    case ContentLanguage::korean: return "한국어";
  }
  return {};
}

/// BCP 47 tag given to text layout.
constexpr std::string_view code(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "en";
    case ContentLanguage::chinese: return "zh-Hans";
    case ContentLanguage::traditionalChinese: return "zh-Hant";
    case ContentLanguage::japanese: return "ja";
    case ContentLanguage::korean: return "ko";
  }
  return {};
}

namespace content_language {

/// The pure suggestion rule from an ISO 639 language code and an ISO 15924 script (either may
/// be empty): "ja" japanese, "ko" korean, "yue" traditionalChinese whatever the script, "zh"
/// traditionalChinese only for script "Hant", everything else (and no code) english.
/// Exact, case-sensitive comparisons.
ContentLanguage suggest(std::string_view languageCode, std::string_view script);

/// The language and script of a POSIX locale name ("zh_TW.UTF-8", "ja_JP", "C"). POSIX names
/// rarely carry a script, so the script is the likely one for the language and region
/// (zh_TW and zh_HK give Hant, zh and zh_CN give Hans). "C", "POSIX" and "" give no language.
struct LocaleLanguage {
  std::string languageCode;
  std::string script;
};
LocaleLanguage fromPosixLocaleName(std::string_view name);

/// The user's message language: the first entry of $LANGUAGE (unless the locale is C/POSIX, as
/// gettext does), else $LC_ALL, $LC_MESSAGES, $LANG, the first one set and non-empty.
std::string currentPosixLocaleName();

/// Suggestion from the user's system language (the default content language at import):
/// suggest() over fromPosixLocaleName(currentPosixLocaleName()).
ContentLanguage fromSystemLocale();

}  // namespace content_language

}  // namespace kelvara
