#pragma once
// What a caption tile draws and how large it is shown: the per-language sample words, the text
// and highlight word chosen by the style's render mode, the pixel scale of the screen and the
// shown size of a tile image. Pure functions, no Qt; any thread.
//
// The caption sample of the style editor and the preview pane's caption line both go through
// these, so the two never disagree on a highlight or a size.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "RenderEngine/Styles/CaptionRenderMode.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara::caption_tile {

/// The five sample words of a language, in order (UTF-8).
const std::array<std::string_view, 5>& sampleWords(ContentLanguage language);
/// The sample words joined by one space in English and by nothing in the other languages.
std::string sampleText(ContentLanguage language);
/// The word a sample highlights: its third.
std::string_view sampleHighlightWord(ContentLanguage language);

struct TileText {
  std::string text;
  std::optional<std::string> highlight;  ///< none for the plain render mode
  bool operator==(const TileText&) const = default;
};

/// The text and highlight word of a tile. With `overrideText` the tile draws it and highlights
/// `highlightOverride`; without it, the language's sample text with its third word. A plain
/// render mode never highlights.
TileText chooseText(CaptionRenderMode mode, ContentLanguage language, const std::optional<std::string>& overrideText,
                    const std::optional<std::string>& highlightOverride);

/// Device pixels per point the tile is drawn at: the primary screen's ratio, 2 with no screen
/// (or a ratio that is not a positive finite number).
double pixelScale(std::optional<double> screenDevicePixelRatio);

struct DisplaySize {
  double width = 0;
  double height = 0;
  bool operator==(const DisplaySize&) const = default;
};

/// The shown size in points of a tile image of `pixelWidth` × `pixelHeight` drawn at `scale`:
/// width = min(maxWidth, pixelWidth ÷ scale × ratio) (no limit when maxWidth is absent), height
/// by the image's aspect ratio. Zero for an empty image or a scale that is not positive.
DisplaySize displaySize(int pixelWidth, int pixelHeight, double scale, double displayScaleRatio,
                        std::optional<double> maxWidthPts);

}  // namespace kelvara::caption_tile
