#pragma once
// The render engine module: turns one moment of a source video into a finished 1080 × 1920,
// 30 fps clip (crop, cold open, overlays, captions, cards, watermark, normalised audio), and makes
// thumbnails, vertical stills and style previews.

#include <string_view>

namespace kelvara::RenderEngine {

inline constexpr std::string_view version = "0.3.0";

}  // namespace kelvara::RenderEngine
