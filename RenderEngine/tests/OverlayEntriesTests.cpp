// The clip's overlay timeline: which overlays, in which order, with which values and windows.

#include <gtest/gtest.h>

#include <algorithm>

#include "RenderEngine/Overlays/ColdOpenCaptionOverlay.h"
#include "RenderEngine/Overlays/ContextLabelOverlay.h"
#include "RenderEngine/Overlays/FlashTransitionOverlay.h"
#include "RenderEngine/Overlays/LetterboxBarsOverlay.h"
#include "RenderEngine/Overlays/SubtitleOverlay.h"
#include "RenderEngine/Overlays/TaglineCardOverlay.h"
#include "RenderEngine/Overlays/TitleCardOverlay.h"
#include "RenderEngine/Overlays/VignetteOverlay.h"
#include "RenderEngine/Overlays/WatermarkOverlay.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Styles/HexColor.h"

namespace kelvara {
namespace {

using platform::MediaTime;

MediaTime s600(double s) { return MediaTime::fromSeconds(s, 600); }

template <class T>
const T* as(const OverlayTimelineEntry& e) {
  return dynamic_cast<const T*>(e.overlay.get());
}

std::string kinds(const std::vector<OverlayTimelineEntry>& entries) {
  std::string out;
  for (const auto& e : entries) {
    const char* k = as<VignetteOverlay>(e)          ? "vignette"
                    : as<LetterboxBarsOverlay>(e)   ? "bars"
                    : as<ColdOpenCaptionOverlay>(e) ? "quote"
                    : as<ContextLabelOverlay>(e)    ? "label"
                    : as<TitleCardOverlay>(e)       ? "title"
                    : as<TaglineCardOverlay>(e)     ? "card"
                    : as<SubtitleOverlay>(e)        ? "caption"
                    : as<WatermarkOverlay>(e)       ? "watermark"
                    : as<FlashTransitionOverlay>(e) ? "flash"
                                                    : "?";
    out += out.empty() ? k : std::string(" ") + k;
  }
  return out;
}

TranscriptSegment segment(double start, double end, std::string text, std::vector<TranscriptToken> tokens = {}) {
  TranscriptSegment s;
  s.startTime = start;
  s.endTime = end;
  s.text = std::move(text);
  s.tokens = std::move(tokens);
  return s;
}

RenderClipOptions options(TaglineCardStylePreset card = TaglineCardStylePreset::stickerBouncy) {
  RenderClipOptions o;
  o.taglineCardStyle = card;
  o.accentPalette = AccentPalette::blue();
  return o;
}

TEST(OverlayEntries, AColdOpenOfTwoSeconds) {
  // Clip 10–30 s with a 2 s cold open: composition 22 s.
  auto o = options();
  o.watermarkText = "@me";
  const auto entries = RenderEngineService::makeOverlayEntries(
      {Tagline{"The hook", true}}, ColdOpen{"q", 15, 17}, {segment(11, 13, "First line"), segment(29, 31, "Last line")},
      10, s600(22), o);
  EXPECT_EQ(kinds(entries), "vignette bars quote label card caption caption watermark flash");
  const auto window = [&](std::size_t i) { return std::pair{entries[i].startTime, entries[i].endTime}; };
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(window(i), (std::pair{s600(0), s600(2)})) << i;
  EXPECT_EQ(window(4), (std::pair{s600(2), s600(7)}));     // the card for 5 s after the cold open
  EXPECT_EQ(window(5), (std::pair{s600(3), s600(5)}));     // captions shifted by 2 s
  EXPECT_EQ(window(6), (std::pair{s600(21), s600(22)}));   // cut at the clip's end (20 s + 2)
  EXPECT_EQ(window(7), (std::pair{s600(0), s600(22)}));
  EXPECT_EQ(window(8), (std::pair{s600(1.7), s600(2.3)}));  // the flash around the boundary

  const auto& accent = as<ColdOpenCaptionOverlay>(entries[2])->fields().accentColor;
  EXPECT_EQ(accent, cgColor(AccentPalette::blue().primary));
  EXPECT_EQ(as<ColdOpenCaptionOverlay>(entries[2])->fields().text, "The hook");
  EXPECT_EQ(as<ContextLabelOverlay>(entries[3])->fields().text, "Coming up");
  EXPECT_EQ(as<VignetteOverlay>(entries[0])->fields().fps, 30);
  EXPECT_EQ(as<FlashTransitionOverlay>(entries[8])->fields().boundaryTime, s600(2));
  const auto& card = as<TaglineCardOverlay>(entries[4])->fields();
  EXPECT_DOUBLE_EQ(card.fontSize, 42);  // the sticker template's size, scale 1
  EXPECT_EQ(card.backgroundColor, cgColor(AccentPalette::blue().primary));
  EXPECT_EQ(card.fontName, "Helvetica-Bold");
  const auto& mark = as<WatermarkOverlay>(entries[7])->fields();
  EXPECT_EQ(mark.text, "@me");
  EXPECT_DOUBLE_EQ(mark.fontSize, 24);
  EXPECT_DOUBLE_EQ(mark.opacity, 0.6);
  EXPECT_EQ(mark.textColor, cgColor(AccentPalette::blue().text));
  EXPECT_EQ(mark.position, WatermarkOverlay::WatermarkPosition::bottomRight);
  EXPECT_DOUBLE_EQ(as<SubtitleOverlay>(entries[5])->fields().segmentStart, 3);
}

TEST(OverlayEntries, WithoutAColdOpenOrTaglines) {
  // No cold open: no dressing, the card from zero, captions unshifted; a short clip ends the card.
  auto entries = RenderEngineService::makeOverlayEntries({Tagline{"Hook", false}}, std::nullopt,
                                                         {segment(10.5, 11.5, "One")}, 10, s600(3), options());
  EXPECT_EQ(kinds(entries), "card caption");
  EXPECT_EQ(entries[0].startTime, s600(0));
  EXPECT_EQ(entries[0].endTime, s600(3));
  EXPECT_EQ(entries[1].startTime, s600(0.5));
  // The title card lasts to the end; no tagline: no card and no quote, the label stays.
  entries = RenderEngineService::makeOverlayEntries({Tagline{"Hook", false}}, std::nullopt, {}, 10, s600(30),
                                                    options(TaglineCardStylePreset::titleCardWhite));
  EXPECT_EQ(kinds(entries), "title");
  EXPECT_EQ(entries[0].endTime, s600(30));
  entries = RenderEngineService::makeOverlayEntries({}, ColdOpen{"q", 12, 12.2}, {}, 10, s600(20.2), options());
  EXPECT_EQ(kinds(entries), "vignette bars label flash");
  EXPECT_EQ(entries[3].startTime, s600(0));  // a cold open shorter than 0.3 s starts its flash at zero
  EXPECT_EQ(entries[3].endTime, s600(0.5));
  // Style none: no card; an empty watermark still draws one.
  auto o = options(TaglineCardStylePreset::none);
  o.watermarkText = "";
  entries = RenderEngineService::makeOverlayEntries({Tagline{"Hook", false}}, std::nullopt, {}, 10, s600(30), o);
  EXPECT_EQ(kinds(entries), "watermark");
}

TEST(OverlayEntries, ATaglineOfBlanksDrawsNoCardAndNoQuote) {
  for (const std::string blank : {"", " ", " \t\n "}) {
    SCOPED_TRACE("\"" + blank + "\"");
    for (const auto style : {TaglineCardStylePreset::titleCardWhite, TaglineCardStylePreset::glassOutlined}) {
      const auto entries = RenderEngineService::makeOverlayEntries({Tagline{blank, false}}, ColdOpen{"q", 12, 14}, {}, 10,
                                                                   s600(22), options(style));
      EXPECT_EQ(kinds(entries).find("card"), std::string::npos) << kinds(entries);
      EXPECT_EQ(kinds(entries).find("title"), std::string::npos) << kinds(entries);
      EXPECT_EQ(kinds(entries).find("quote"), std::string::npos) << kinds(entries);
    }
  }
  // A word with blanks around it is a tagline.
  const auto entries = RenderEngineService::makeOverlayEntries({Tagline{" Hook ", false}}, std::nullopt, {}, 10,
                                                               s600(3), options());
  EXPECT_EQ(kinds(entries), "card");
}

TEST(OverlayEntries, SizeScalesAreClamped) {
  struct Case {
    double tagline, caption;
    double titleScale, captionSize;  ///< boldWord is 52 pt
  } cases[] = {{0.5, 0.5, 0.7, 52 * 0.7}, {2.0, 2.0, 1.4, 52 * 1.4}, {1.1, 0.7, 1.1, 52 * 0.7}, {0.7, 0.71, 0.7, 52 * 0.71}};
  for (const auto& c : cases) {
    auto o = options(TaglineCardStylePreset::titleCardWhite);
    o.taglineCardFontScale = c.tagline;
    o.captionFontScale = c.caption;
    const auto entries = RenderEngineService::makeOverlayEntries({Tagline{"Hook", false}}, std::nullopt,
                                                                 {segment(0, 1, "Hi")}, 0, s600(5), o);
    ASSERT_EQ(kinds(entries), "title caption");
    EXPECT_DOUBLE_EQ(as<TitleCardOverlay>(entries[0])->fields().fontScale, c.titleScale);
    const auto& caption = as<SubtitleOverlay>(entries[1])->fields();
    EXPECT_DOUBLE_EQ(caption.fontSize, c.captionSize);
  }
}

TEST(OverlayEntries, CaptionWindowsAndWordWindows) {
  const std::vector<TranscriptSegment> segments{
      segment(5, 9.5, "before"),                         // ends before the clip: none
      segment(9, 11, "straddles the start", {{"straddles", 9, 10.2}, {"the", 10.2, 10.5}, {"start", 10.5, 11}}),
      segment(12, 13, "no tokens here"),                 // words spread by their letters
      segment(40, 41, "after"),                          // starts at the clip's end: none
  };
  auto o = options(TaglineCardStylePreset::none);
  auto entries = RenderEngineService::makeOverlayEntries({}, std::nullopt, segments, 10, s600(30), o);
  ASSERT_EQ(kinds(entries), "caption caption");
  EXPECT_EQ(entries[0].startTime, s600(0));
  EXPECT_EQ(entries[0].endTime, s600(1));
  const auto& first = as<SubtitleOverlay>(entries[0])->fields();
  ASSERT_EQ(first.wordWindows.size(), 3u);
  EXPECT_EQ(first.wordWindows[0].text, "straddles");
  EXPECT_NEAR(first.wordWindows[0].start, 0, 1e-12);  // clamped into the line
  EXPECT_NEAR(first.wordWindows[0].end, 0.2, 1e-12);
  EXPECT_NEAR(first.wordWindows[2].start, 0.5, 1e-12);
  EXPECT_NEAR(first.wordWindows[2].end, 1, 1e-12);
  EXPECT_DOUBLE_EQ(first.segmentStart, 0);
  const auto& second = as<SubtitleOverlay>(entries[1])->fields();
  ASSERT_EQ(second.wordWindows.size(), 3u);  // "no"(2) "tokens"(6) "here"(4) of 12 letters over 1 s
  EXPECT_NEAR(second.wordWindows[0].end, 2 + 2.0 / 12, 1e-12);
  EXPECT_NEAR(second.wordWindows[1].start, 2 + 2.0 / 12, 1e-12);
  EXPECT_NEAR(second.wordWindows[1].end, 2 + 8.0 / 12, 1e-12);
  EXPECT_NEAR(second.wordWindows[2].end, 3, 1e-12);
  EXPECT_DOUBLE_EQ(second.entranceDuration, 0.2);
  EXPECT_DOUBLE_EQ(second.karaokeLeadSeconds, 0.07);
  // Plain styles get no word windows.
  o.captionStyle = CaptionStylePreset::minimalBottom;
  entries = RenderEngineService::makeOverlayEntries({}, std::nullopt, segments, 10, s600(30), o);
  EXPECT_TRUE(as<SubtitleOverlay>(entries[0])->fields().wordWindows.empty());
  EXPECT_EQ(as<SubtitleOverlay>(entries[0])->fields().renderMode, CaptionRenderMode::plain);
}

// However many cues overlap, a frame draws a bounded number of captions: copies of one cue
// become one caption, and a cue starting while three captions show ends the oldest of them.
// Lines that overlap no more than that keep their windows.
TEST(OverlayEntries, CaptionsOnScreenAtOnceAreBounded) {
  const auto o = options(TaglineCardStylePreset::none);
  auto captions = [&](const std::vector<TranscriptSegment>& segments) {
    std::vector<OverlayTimelineEntry> out;
    for (auto& e : RenderEngineService::makeOverlayEntries({}, std::nullopt, segments, 10, s600(30), o)) {
      if (as<SubtitleOverlay>(e)) out.push_back(e);
    }
    return out;
  };
  auto mostAtOnce = [](const std::vector<OverlayTimelineEntry>& entries) {
    std::size_t most = 0;
    for (std::int64_t tick = 0; tick <= 30 * 600; tick += 5) {
      const MediaTime t(tick, 600);
      const auto n = static_cast<std::size_t>(std::count_if(
          entries.begin(), entries.end(), [&](const OverlayTimelineEntry& e) { return e.startTime <= t && t < e.endTime; }));
      most = std::max(most, n);
    }
    return most;
  };

  // 1,000 copies of one 2-second cue: one caption.
  const std::vector<TranscriptSegment> copies(1000, segment(12, 14, "the same words", {{"the", 12, 12.5}, {"same", 12.5, 13}}));
  const auto one = captions(copies);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].startTime, s600(2));
  EXPECT_EQ(one[0].endTime, s600(4));

  // 1,000 different lines over the same stretch: never more than three at once, and the last
  // line (drawn on top) keeps its whole window.
  std::vector<TranscriptSegment> crowd;
  for (int i = 0; i < 1000; ++i) crowd.push_back(segment(12 + i * 0.001, 14 + i * 0.001, "line " + std::to_string(i)));
  const auto bounded = captions(crowd);
  EXPECT_LE(mostAtOnce(bounded), 3u);
  ASSERT_FALSE(bounded.empty());
  EXPECT_EQ(as<SubtitleOverlay>(bounded.back())->fields().text, "line 999");
  EXPECT_EQ(bounded.back().startTime, s600(2 + 0.999));
  EXPECT_EQ(bounded.back().endTime, s600(4 + 0.999));

  // Ordinary lines, three overlapping at most, and equal texts at other times: all kept as they are.
  const std::vector<TranscriptSegment> ordinary{segment(11, 13, "one"), segment(12.5, 14, "two"), segment(12.8, 15, "three"),
                                                segment(15, 16, "one"), segment(16, 17, "one")};
  const auto kept = captions(ordinary);
  ASSERT_EQ(kept.size(), ordinary.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(as<SubtitleOverlay>(kept[i])->fields().text, ordinary[i].text);
    EXPECT_EQ(kept[i].startTime, s600(ordinary[i].startTime - 10));
    EXPECT_EQ(kept[i].endTime, s600(ordinary[i].endTime - 10));
  }
  // A fourth overlapping line ends the first where it begins.
  auto four = ordinary;
  four.insert(four.begin() + 3, segment(12.9, 14.5, "four"));
  const auto trimmed = captions(four);
  ASSERT_EQ(trimmed.size(), four.size());
  EXPECT_EQ(trimmed[0].endTime, s600(2.9));
  EXPECT_EQ(trimmed[3].endTime, s600(4.5));
  EXPECT_LE(mostAtOnce(trimmed), 3u);
}

TEST(OverlayEntries, FontsAndTextsFollowTheLanguage) {
  auto o = options(TaglineCardStylePreset::titleCardWhite);
  o.captionLanguage = ContentLanguage::japanese;
  const auto entries = RenderEngineService::makeOverlayEntries({Tagline{"見出し", true}}, ColdOpen{"q", 3, 5},
                                                               {segment(2, 3, "こんにちは")}, 1, s600(12), o);
  ASSERT_EQ(kinds(entries), "vignette bars quote label title caption flash");
  EXPECT_EQ(as<ColdOpenCaptionOverlay>(entries[2])->fields().fontName, "HiraginoSans-W7");
  const auto& label = as<ContextLabelOverlay>(entries[3])->fields();
  EXPECT_EQ(label.text, "この後すぐ");
  EXPECT_EQ(label.fontName, "HiraginoSans-W6");
  EXPECT_EQ(label.fallbackFontName, "HiraginoSans-W7");
  EXPECT_EQ(as<TitleCardOverlay>(entries[4])->fields().fontName, "HiraginoSans-W7");
  const auto& caption = as<SubtitleOverlay>(entries[5])->fields();
  EXPECT_EQ(caption.languageTag, "ja");
  EXPECT_EQ(caption.fallbackFontName, "HiraginoSans-W7");
  EXPECT_EQ(caption.wordWindows.size(), 5u);  // one per character
}

}  // namespace
}  // namespace kelvara
