#pragma once
// The cold open's "Coming up" label: white 28-pixel text on a dark box with a 3-pixel accent bar
// at its left, near the top-left of the frame, fading in over 10 frames and out over the
// window's last 12.
//
// a = min(e / 10, (total − e) / 12), each term 0 when not positive and capped at 1 (e, total:
// fractional frames since windowStart as for the letterbox); nothing is drawn when a ≤ 0. The
// text wraps by the CJK rule within the frame width and 56 pixels of height; (tw, th) is its
// size. The box is (⌈tw⌉ + 35) × (⌈th⌉ + 16) at x 40 with its top 178 below the frame's top,
// corner radius 10, black at 0.35 a; the bar (40, box y, 3, box height) is the accent colour at
// alpha a, clipped to the box; the text, white at alpha a, starts at (59, box y + 8).
//
// OverlayRenderable's contract holds; each opacity step is drawn once per frame size into a
// patch and cached.

#include <string>
#include <string_view>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

class ContextLabelOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    std::string text;  ///< drawn as plain text, never parsed as markup
    platform::graphics::Color accentColor;
    platform::MediaTime windowStart;
    platform::MediaTime windowEnd;
    int fps = 0;
    std::string fontName;  ///< PostScript name
    std::string fallbackFontName;
  };

  /// The label in the video's spoken language: "Coming up", "稍后精彩", "稍後精彩", "この後すぐ", "잠시 후".
  static std::string_view defaultText(ContentLanguage language);

  explicit ContextLabelOverlay(Fields fields) : fields_(std::move(fields)) {}
  const Fields& fields() const { return fields_; }

  /// The label's opacity a at t (0: nothing drawn).
  double opacity(platform::MediaTime t) const;

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  Fields fields_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
