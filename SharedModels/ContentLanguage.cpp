/*
 * Suggests a content language from the user's environment. The environment variables yield a
 * locale name, ICU splits it into language and script, and a fixed rule maps that pair to one of
 * the supported languages, with English as the fallback.
 */
#include "SharedModels/ContentLanguage.h"

#include <unicode/locid.h>

#include <cstdlib>

namespace kelvara {
namespace content_language {

ContentLanguage suggest(std::string_view languageCode, std::string_view script) {
  if (languageCode.empty()) return ContentLanguage::english;
  if (languageCode == "ja") return ContentLanguage::japanese;
  if (languageCode == "ko") return ContentLanguage::korean;
  if (languageCode == "yue") return ContentLanguage::traditionalChinese;
  // An empty script counts as chinese here, so the difference between zh_TW and zh_CN depends on
  // the script having been filled in beforehand.
  if (languageCode == "zh") return script == "Hant" ? ContentLanguage::traditionalChinese : ContentLanguage::chinese;
  return ContentLanguage::english;
}

LocaleLanguage fromPosixLocaleName(std::string_view name) {
  // Drop ".codeset" and "@modifier": ICU would read the modifier as a keyword or variant.
  const auto cut = name.find_first_of(".@");
  // Without a codeset or modifier the cut is npos, and substr keeps the whole name.
  std::string base(name.substr(0, cut));
  if (base.empty() || base == "C" || base == "POSIX") return {};
  icu::Locale locale(base.c_str());
  if (locale.isBogus() || locale.getLanguage()[0] == '\0') return {};
  LocaleLanguage out{locale.getLanguage(), locale.getScript()};
  // A script given in the name is kept; only a missing one is derived.
  if (out.script.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale likely(locale);
    likely.addLikelySubtags(status);
    // The derived script is taken only if ICU kept the same language. For zh_TW it adds Hant; on
    // failure the script stays empty.
    if (U_SUCCESS(status) && std::string_view(likely.getLanguage()) == out.languageCode) out.script = likely.getScript();
  }
  return out;
}

std::string currentPosixLocaleName() {
  auto env = [](const char* key) -> std::string {
    const char* v = std::getenv(key);
    return v ? std::string(v) : std::string();
  };
  std::string locale;
  for (const char* key : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = env(key);
    // A variable set to empty text counts as unset, so the search moves on to the next one.
    if (!locale.empty()) break;
  }
  const std::string base = locale.substr(0, locale.find_first_of(".@"));
  const bool plain = base.empty() || base == "C" || base == "POSIX";
  const std::string languages = env("LANGUAGE");
  // With LANG=de_DE.UTF-8 and LANGUAGE=ko:en the result is ko; with LC_ALL=C the list is ignored
  // and C is returned. A list starting with a colon has an empty first entry and falls back to the
  // locale.
  if (!plain && !languages.empty()) {
    const std::string first = languages.substr(0, languages.find(':'));
    if (!first.empty()) return first;
  }
  return locale;
}

ContentLanguage fromSystemLocale() {
  const auto language = fromPosixLocaleName(currentPosixLocaleName());
  return suggest(language.languageCode, language.script);
}

}  // namespace content_language

}  // namespace kelvara
