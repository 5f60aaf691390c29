#pragma once
// The tagline card look of a clip; `none` draws no card (the tagline counts as enabled exactly
// when the style is not none). JSON form: its raw text, read tolerantly (StylePresetJson.h): a
// text this version does not know reads as titleCardWhite.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"
#include "SharedModels/Style/StylePresetJson.h"

namespace kelvara {

enum class TaglineCardStylePreset { coverCardTopSafe, titleBarSlim, stickerBouncy, titleCardWhite, glassOutlined, none };

template <>
struct platform::RawEnumTraits<TaglineCardStylePreset> {
  static constexpr std::array cases{
      std::pair{TaglineCardStylePreset::coverCardTopSafe, std::string_view{"coverCardTopSafe"}},
      std::pair{TaglineCardStylePreset::titleBarSlim, std::string_view{"titleBarSlim"}},
      std::pair{TaglineCardStylePreset::stickerBouncy, std::string_view{"stickerBouncy"}},
      std::pair{TaglineCardStylePreset::titleCardWhite, std::string_view{"titleCardWhite"}},
      std::pair{TaglineCardStylePreset::glassOutlined, std::string_view{"glassOutlined"}},
      std::pair{TaglineCardStylePreset::none, std::string_view{"none"}},
  };
  /// What an unknown text reads as in JSON.
  static constexpr TaglineCardStylePreset fallback = TaglineCardStylePreset::titleCardWhite;
};

}  // namespace kelvara
