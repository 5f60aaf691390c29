#pragma once
// One burned-in caption line: centred near the bottom of the frame, optionally on a rounded box,
// with an outline and a drop shadow, the spoken word marked in the accent colour.
//
// Drawing at composition time t (s = t in seconds), frame W × H, origin bottom-left:
// 1. The display text is `text`, upper-cased by the root locale's rules when `uppercase`.
// 2. It wraps (by character for Chinese, Japanese and Korean, by word otherwise), centred, within
//    0.9 W − 48, and is shrunk to fit maxLines lines of 1.4 × its size (bisection from fontSize,
//    never below 0.6 × fontSize; a line too long even then is cut); (tw, th) is its size.
// 3. Marking (renderMode not plain): each word window's text is searched, literally and
//    case-sensitively, in the display text from a cursor that starts at 0 and moves past each
//    match (a word not found is skipped; a repeated word matches its next occurrence). A matched
//    word is in accentColor while marked: wordHighlight, start ≤ s < end; karaoke, once
//    s ≥ max(segmentStart, start − karaokeLeadSeconds).
// 4. The box is (⌈tw⌉ + 48) × (⌈th⌉ + 32), centred, bottomMargin above the frame's bottom,
//    cornerRadius, containerColor (not drawn at alpha 0.001 or less); the text sits 24 in and 16
//    up. Pop-in (entrance popIn, entranceDuration > 0): p = (s − segmentStart) / entranceDuration,
//    progress = 1 − (1 − clamp(p, 0, 1))³; while progress < 1, box and text are scaled by
//    0.8 + 0.2 × progress about the box's centre and drawn at alpha progress.
// 5. Outline pass (outlineWidthPercent > 0): the glyph outlines stroked in outlineColor,
//    outlineWidthPercent % of the size wide, centred on the outline (round joins). Fill pass over
//    it. The shadow (shadowColor visible and shadowBlur > 0; offset (0, shadowOffsetY)) is cast
//    once: by the outline when there is one, else by the fill. The box casts none.
// Word windows, segmentStart and colours are used as given.
//
// OverlayRenderable's contract holds. The fitted size is found once per frame size; each state
// (which words are marked, which pop-in step) is drawn once into a patch of the caption's bounds
// and cached, so a caption is drawn anew only when its marked words or its pop-in frame change.

#include <cstddef>
#include <string>
#include <vector>

#include "Platform/Graphics/Color.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Overlays/CaptionWordWindow.h"
#include "RenderEngine/Overlays/OverlayRenderable.h"
#include "RenderEngine/Overlays/internal/OverlayCache.h"
#include "RenderEngine/Styles/CaptionEntrance.h"
#include "RenderEngine/Styles/CaptionRenderMode.h"

namespace kelvara {

class SubtitleOverlay final : public OverlayRenderable {
 public:
  struct Fields {
    std::string text;  ///< the caption line; drawn as plain text, never parsed as markup
    double fontSize = 0;
    std::string fontName;  ///< PostScript name
    std::string fallbackFontName;
    std::string languageTag;  ///< "en", "zh-Hans", "zh-Hant", "ja", "ko"
    platform::graphics::Color textColor;
    platform::graphics::Color containerColor;
    double cornerRadius = 0;
    int maxLines = 2;
    double bottomMargin = 0;
    CaptionRenderMode renderMode = CaptionRenderMode::plain;
    bool uppercase = false;
    CaptionEntrance entrance = CaptionEntrance::none;
    platform::graphics::Color accentColor;
    std::vector<CaptionWordWindow> wordWindows;  ///< in spoken order
    double segmentStart = 0;  ///< composition seconds at which the line starts
    platform::graphics::Color outlineColor;
    double outlineWidthPercent = 0;
    platform::graphics::Color shadowColor;
    double shadowBlur = 0;
    double shadowOffsetY = 0;
    double entranceDuration = 0.2;    ///< seconds
    double karaokeLeadSeconds = 0.07;  ///< seconds
  };

  explicit SubtitleOverlay(Fields fields);
  const Fields& fields() const { return fields_; }

  /// The text as drawn (upper-cased when asked).
  const std::string& displayText() const { return displayText_; }

  /// A word window found in the display text: its index and UTF-8 byte range there.
  struct WordMatch {
    std::size_t window = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const WordMatch&) const = default;
  };
  const std::vector<WordMatch>& wordMatches() const { return matches_; }

  /// The matches marked at s seconds, by index into wordMatches().
  std::vector<std::size_t> markedWords(double s) const;
  /// Pop-in progress at s seconds, 0…1 (1: fully entered, or no pop-in).
  double entranceProgress(double s) const;

  void composite(platform::MediaTime t, platform::graphics::Canvas& frame) const override;

 private:
  double fittedSize(int width, int height) const;

  Fields fields_;
  std::string displayText_;
  std::vector<WordMatch> matches_;
  detail::OverlayCacheOwner cache_;
};

}  // namespace kelvara
