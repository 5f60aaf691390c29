#pragma once
// The caption look of a clip. JSON form: its raw text, read tolerantly (StylePresetJson.h): a
// text this version does not know reads as boldWord.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"
#include "SharedModels/Style/StylePresetJson.h"

namespace kelvara {

enum class CaptionStylePreset { boldWord, karaokePerWord, minimalBottom, phraseBlock };

template <>
struct platform::RawEnumTraits<CaptionStylePreset> {
  static constexpr std::array cases{
      std::pair{CaptionStylePreset::boldWord, std::string_view{"boldWord"}},
      std::pair{CaptionStylePreset::karaokePerWord, std::string_view{"karaokePerWord"}},
      std::pair{CaptionStylePreset::minimalBottom, std::string_view{"minimalBottom"}},
      std::pair{CaptionStylePreset::phraseBlock, std::string_view{"phraseBlock"}},
  };
  /// What an unknown text reads as in JSON.
  static constexpr CaptionStylePreset fallback = CaptionStylePreset::boldWord;
};

}  // namespace kelvara
