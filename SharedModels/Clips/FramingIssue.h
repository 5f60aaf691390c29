#pragma once
// Why a rendered clip's thumbnail frame is not a clean single-speaker shot. Stored (JSON and
// the candidates.framing_issue column) as its raw text; shown to the user as warningText.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

enum class FramingIssue { onScreenText, multiPerson, letterboxed, lowQuality };

template <>
struct platform::RawEnumTraits<FramingIssue> {
  static constexpr std::array cases{
      std::pair{FramingIssue::onScreenText, std::string_view{"onScreenText"}},
      std::pair{FramingIssue::multiPerson, std::string_view{"multiPerson"}},
      std::pair{FramingIssue::letterboxed, std::string_view{"letterboxed"}},
      std::pair{FramingIssue::lowQuality, std::string_view{"lowQuality"}},
  };
};

/// User text of the issue (UTF-8, em dash U+2014).
constexpr std::string_view warningText(FramingIssue issue) {
  switch (issue) {
    case FramingIssue::onScreenText: return "Weak framing \u2014 on-screen text/slide";
    case FramingIssue::multiPerson: return "Weak framing \u2014 multi-person view";
    case FramingIssue::letterboxed: return "Weak framing \u2014 black bars";
    case FramingIssue::lowQuality: return "Weak framing \u2014 no clear subject";
  }
  return {};
}

}  // namespace kelvara
