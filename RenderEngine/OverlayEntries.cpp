// The overlay timeline of a clip: which overlays it gets, with which texts, colours, fonts and
// windows. Kept apart from the render steps so that the drawing vocabulary can grow on its own.

#include <algorithm>
#include <cmath>

#include "RenderEngine/RenderEngineService.h"

#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/CardTemplate.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/Text/CaptionText.h"

namespace kelvara {

using platform::MediaTime;

namespace {

MediaTime at(double seconds) { return MediaTime::fromSeconds(seconds, 600); }

double clampScale(double scale) { return std::min(1.4, std::max(0.7, scale)); }

// The words of one caption line in composition seconds: its tokens clamped into the line, or,
// without tokens, the line's word units spread over it in proportion to their letters.
std::vector<CaptionWordWindow> wordWindows(const TranscriptSegment& segment, double clipStart, double coldOpen,
                                           double s, double e) {
  std::vector<CaptionWordWindow> out;
  const double lo = s + coldOpen, hi = e + coldOpen;
  auto clampTime = [&](double t) { return std::min(std::max(t - clipStart + coldOpen, lo), hi); };
  if (!segment.tokens.empty()) {
    for (const TranscriptToken& token : segment.tokens)
      out.push_back(CaptionWordWindow{token.text, clampTime(token.startTime), clampTime(token.endTime)});
    return out;
  }
  const auto units = CaptionText::wordUnits(segment.text);
  std::int64_t total = 0;
  for (const auto& u : units) total += u.contentChars;
  if (total <= 0) return out;
  std::int64_t before = 0;
  for (const auto& u : units) {
    const double start = lo + (e - s) * static_cast<double>(before) / static_cast<double>(total);
    before += u.contentChars;
    const double end = lo + (e - s) * static_cast<double>(before) / static_cast<double>(total);
    out.push_back(CaptionWordWindow{u.text, start, end});
  }
  return out;
}

// Caption lines all sit at the same place near the bottom, so lines shown at once only cover
// each other; a transcript never needs more than a line and its neighbours at one instant.
constexpr std::size_t kMostCaptionsAtOnce = 3;

struct CaptionLine {
  const TranscriptSegment* segment;
  double s, e;  // clip seconds, inside the main part
  std::vector<CaptionWordWindow> words;
  MediaTime start, end;  // composition time
  bool dropped = false;
};

bool sameDrawing(const CaptionLine& a, const CaptionLine& b) {
  return a.start == b.start && a.end == b.end && a.segment->text == b.segment->text && a.words == b.words;
}

// Bounds what one frame draws, whatever the cues: a line that would draw exactly what a line
// already on screen draws is left out, and a line that starts while kMostCaptionsAtOnce lines
// are showing ends the one showing longest (it would lie beneath the newer ones). Lines that
// never overlap more than that are kept as they are.
void boundCaptionsOnScreen(std::vector<CaptionLine>& lines) {
  std::vector<std::size_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lines[a].start < lines[b].start; });
  std::vector<std::size_t> showing;  // in start order
  for (const std::size_t i : order) {
    CaptionLine& line = lines[i];
    std::erase_if(showing, [&](std::size_t j) { return lines[j].end <= line.start; });
    if (std::any_of(showing.begin(), showing.end(), [&](std::size_t j) { return sameDrawing(lines[j], line); })) {
      line.dropped = true;
      continue;
    }
    if (showing.size() >= kMostCaptionsAtOnce) {
      CaptionLine& oldest = lines[showing.front()];
      oldest.end = line.start;
      oldest.dropped = oldest.end <= oldest.start;
      showing.erase(showing.begin());
    }
    showing.push_back(i);
  }
}

bool isBlank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

std::vector<OverlayTimelineEntry> RenderEngineService::makeOverlayEntries(
    const std::vector<Tagline>& taglines, const std::optional<ColdOpen>& coldOpen,
    const std::vector<TranscriptSegment>& captionSegments, double clipStart, MediaTime duration,
    const RenderClipOptions& options) {
  const ContentLanguage language = options.captionLanguage;
  const double C = coldOpen ? coldOpen->endSeconds - coldOpen->startSeconds : 0;
  const MediaTime B = at(C);
  const MediaTime zero(0, 600);
  const MediaTime T0 = coldOpen ? B : zero;
  const std::optional<std::string> tagline =
      taglines.empty() || isBlank(taglines.front().text) ? std::nullopt : std::optional(taglines.front().text);
  const std::string heavy(CaptionFont::fontName(CaptionFont::Role::heavy, language));
  const std::string medium(CaptionFont::fontName(CaptionFont::Role::medium, language));
  const auto accent = cgColor(options.accentPalette.primary);
  constexpr int fps = framesPerSecond;

  std::vector<OverlayTimelineEntry> entries;
  auto add = [&](OverlayPointer overlay, MediaTime start, MediaTime end) {
    entries.push_back(OverlayTimelineEntry{std::move(overlay), start, end});
  };

  // 1–4: the cold open's dressing.
  if (coldOpen) {
    add(std::make_shared<VignetteOverlay>(VignetteOverlay::Fields{zero, B, fps}), zero, B);
    add(std::make_shared<LetterboxBarsOverlay>(LetterboxBarsOverlay::Fields{zero, B, fps}), zero, B);
    if (tagline)
      add(std::make_shared<ColdOpenCaptionOverlay>(ColdOpenCaptionOverlay::Fields{*tagline, accent, heavy, heavy}), zero, B);
    add(std::make_shared<ContextLabelOverlay>(ContextLabelOverlay::Fields{
            std::string(ContextLabelOverlay::defaultText(language)), accent, zero, B, fps, medium, heavy}),
        zero, B);
  }

  // 5: the tagline or title card.
  const double taglineScale = clampScale(options.taglineCardFontScale);
  if (tagline && options.taglineCardStyle == TaglineCardStylePreset::titleCardWhite) {
    TitleCardOverlay::Fields card;
    card.text = *tagline;
    card.accentColor = accent;
    card.fontName = heavy;
    card.fallbackFontName = heavy;
    card.fontScale = taglineScale;
    add(std::make_shared<TitleCardOverlay>(std::move(card)), T0, duration);
  } else if (tagline && options.taglineCardStyle != TaglineCardStylePreset::none) {
    const CardTemplate t = CardTemplate::templateFor(options.taglineCardStyle, options.accentPalette.primary);
    TaglineCardOverlay::Fields card;
    card.text = *tagline;
    card.fontSize = t.fontSize * taglineScale;
    card.fontName = heavy;
    card.fallbackFontName = heavy;
    card.textColor = cgColor(t.textColorHex);
    card.backgroundColor = cgColor(t.backgroundColorHex);
    if (t.borderColorHex) card.borderColor = cgColor(*t.borderColorHex);
    card.borderWidth = t.borderWidth;
    card.cornerRadius = t.cornerRadius;
    card.topMargin = t.topMargin;
    add(std::make_shared<TaglineCardOverlay>(std::move(card)), T0, std::min(duration, T0 + MediaTime(5 * 600, 600)));
  }

  // 6: one caption per caption line inside the clip.
  const TextStyle style = TextStyle::captionPreset(options.captionStyle, language);
  const double captionScale = options.captionFontScale <= 0.7 ? 0.7 : std::min(1.4, options.captionFontScale);
  const double mainLength = duration.seconds() - C;
  std::vector<CaptionLine> lines;
  for (const TranscriptSegment& segment : captionSegments) {
    const double s = std::max(segment.startTime - clipStart, 0.0);
    const double e = std::min(segment.endTime - clipStart, mainLength);
    if (!(e > s)) continue;
    CaptionLine line{&segment, s, e, {}, at(s + C), at(e + C)};
    if (style.renderMode != CaptionRenderMode::plain) line.words = wordWindows(segment, clipStart, C, s, e);
    lines.push_back(std::move(line));
  }
  boundCaptionsOnScreen(lines);
  for (CaptionLine& line : lines) {
    if (line.dropped) continue;
    SubtitleOverlay::Fields f;
    f.text = line.segment->text;
    f.fontSize = style.fontSize * captionScale;
    f.fontName = style.fontName;
    f.fallbackFontName = heavy;
    f.languageTag = std::string(code(language));
    f.textColor = cgColor(style.textColorHex);
    f.containerColor = cgColor(style.containerColorHex);
    f.cornerRadius = style.cornerRadius;
    f.maxLines = style.maxLines;
    f.bottomMargin = style.bottomMargin;
    f.renderMode = style.renderMode;
    f.uppercase = style.uppercase;
    f.entrance = style.entrance;
    f.accentColor = accent;
    f.wordWindows = std::move(line.words);
    f.segmentStart = line.s + C;
    f.outlineColor = cgColor(style.outlineColorHex);
    f.outlineWidthPercent = style.outlineWidthPercent;
    f.shadowColor = cgColor(style.shadowColorHex);
    f.shadowBlur = style.shadowBlur * captionScale;
    f.shadowOffsetY = style.shadowOffsetY * captionScale;
    f.entranceDuration = 0.2;
    f.karaokeLeadSeconds = 0.07;
    add(std::make_shared<SubtitleOverlay>(std::move(f)), line.start, line.end);
  }

  // 7: the watermark ("" still draws one).
  if (options.watermarkText) {
    add(std::make_shared<WatermarkOverlay>(WatermarkOverlay::Fields{*options.watermarkText, 24,
                                                                    cgColor(options.accentPalette.text), 0.6,
                                                                    WatermarkOverlay::WatermarkPosition::bottomRight}),
        zero, duration);
  }

  // 8: the flash into the clip proper.
  if (coldOpen)
    add(std::make_shared<FlashTransitionOverlay>(FlashTransitionOverlay::Fields{B, fps}), at(std::max(C - 0.3, 0.0)),
        at(C + 0.3));
  return entries;
}

}  // namespace kelvara
