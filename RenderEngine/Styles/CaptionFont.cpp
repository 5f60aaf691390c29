/*
 * Chooses a caption face by language first, then by role. The one-argument overload is the same
 * lookup with the heavy role, so both always agree. The names point to string literals and stay
 * valid for the whole run.
 */
#include "RenderEngine/Styles/CaptionFont.h"

namespace kelvara::CaptionFont {

std::string_view fontName(Role role, ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "Helvetica-Bold";
    case ContentLanguage::chinese:
      switch (role) {
        case Role::heavy: return "PingFangSC-Semibold";
        case Role::block: return "HiraginoSansGB-W6";
        case Role::medium: return "PingFangSC-Medium";
      }
      break;
    case ContentLanguage::traditionalChinese:
      // Heavy and block share one face here; only medium differs.
      return role == Role::medium ? "PingFangTC-Medium" : "PingFangTC-Semibold";
    case ContentLanguage::japanese:
      switch (role) {
        case Role::heavy: return "HiraginoSans-W7";
        case Role::block: return "HiraginoSans-W8";
        case Role::medium: return "HiraginoSans-W6";
      }
      break;
    case ContentLanguage::korean:
      switch (role) {
        case Role::heavy: return "AppleSDGothicNeo-Bold";
        case Role::block: return "AppleSDGothicNeo-Heavy";
        case Role::medium: return "AppleSDGothicNeo-Medium";
      }
      break;
  }
  // Reached only when the language or role value is outside its enum, so callers never get an
  // empty name.
  return "Helvetica-Bold";
}

std::string_view fontName(ContentLanguage language) { return fontName(Role::heavy, language); }

}  // namespace kelvara::CaptionFont
