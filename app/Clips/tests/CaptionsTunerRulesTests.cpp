// The captions card's texts and the caption style popover's write rules, as tables: the header
// line follows the render engine's text style for each preset in every language, the style
// line's three parts, which writes keep an entry and which remove it, and the size label.

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

#include "Platform/Json/RawEnum.h"
#include "app/Clips/CaptionStyleRules.h"
#include "app/Clips/CaptionsSectionPresenter.h"

namespace kelvara::testing {
namespace {

using Preset = CaptionStylePreset;
using caption_style_rules::Write;

QString raw(auto value) { return QString::fromUtf8(platform::toRaw(value).data()); }

// The header line is the render mode the engine's caption style has, which is the same for a
// preset in every language.
TEST(CaptionsTunerRules, TheHeaderSaysHowEachPresetIsDrawnInEveryLanguage) {
  const struct {
    Preset preset;
    const char* subtitle;
  } cases[] = {
      {Preset::boldWord, "Burned-in · word-by-word highlight"},
      {Preset::karaokePerWord, "Burned-in · word-by-word fill"},
      {Preset::minimalBottom, "Burned-in · static line"},
      {Preset::phraseBlock, "Burned-in · static line"},
  };
  const CaptionsSectionPresenter presenter;
  for (const auto& c : cases) {
    for (const auto& [language, name] : platform::RawEnumTraits<ContentLanguage>::cases) {
      SCOPED_TRACE(raw(c.preset).toStdString() + " in " + std::string(name));
      EXPECT_EQ(captions_section::captionRenderModeSummary(c.preset, language), QString::fromUtf8(c.subtitle));
      EXPECT_EQ(presenter.subtitle(raw(c.preset), raw(language)), QString::fromUtf8(c.subtitle));
    }
  }
  // A video without a language reads as English; a name that is no preset says nothing.
  EXPECT_EQ(presenter.subtitle("minimalBottom", ""), QString::fromUtf8("Burned-in · static line"));
  EXPECT_EQ(presenter.subtitle("karaokePerWord", "klingon"), QString::fromUtf8("Burned-in · word-by-word fill"));
  EXPECT_EQ(presenter.subtitle("", "english"), QString());
}

TEST(CaptionsTunerRules, TheStyleLineNamesTheClipsOwnStyleOrSizeAndMarksEditedWording) {
  const struct {
    Preset effective;
    bool ownStyle;
    bool ownSize;
    bool edited;
    const char* line;
  } cases[] = {
      {Preset::boldWord, false, false, false, "Project default style"},
      {Preset::boldWord, false, false, true, "Project default style · edited text"},
      {Preset::minimalBottom, true, false, false, "Minimal · Clean"},
      // A size of its own alone names the style the clip now has (the project's).
      {Preset::karaokePerWord, false, true, false, "Karaoke · Per-word"},
      {Preset::phraseBlock, true, true, true, "Phrase · Block · edited text"},
  };
  const CaptionsSectionPresenter presenter;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(presenter.styleLine(raw(c.effective), c.ownStyle, c.ownSize, c.edited), QString::fromUtf8(c.line));
  }
}

TEST(CaptionsTunerRules, AClipKeepsAStyleOrSizeEntryOnlyWhereItDiffersFromTheProject) {
  const struct {
    Preset picked;
    Preset project;
    Write write;
  } styles[] = {
      {Preset::boldWord, Preset::boldWord, Write::remove},
      {Preset::phraseBlock, Preset::phraseBlock, Write::remove},
      {Preset::minimalBottom, Preset::boldWord, Write::store},
      {Preset::boldWord, Preset::karaokePerWord, Write::store},
  };
  for (const auto& c : styles) {
    EXPECT_EQ(caption_style_rules::styleWrite(c.picked, c.project), c.write) << raw(c.picked).toStdString();
  }

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    double project;
    Write write;
  } sizes[] = {
      {1.0, 1.0, Write::remove},
      {1.2, 1.2, Write::remove},
      {std::nextafter(1.0, 2.0), 1.0, Write::store},  // exact comparison: no tolerance
      {0.7, 1.0, Write::store},
      {1.0, 1.3, Write::store},
      {nan, 1.0, Write::store},
      {nan, nan, Write::store},
  };
  for (const auto& c : sizes) {
    EXPECT_EQ(caption_style_rules::sizeWrite(c.value, c.project), c.write) << c.value << " vs " << c.project;
  }
}

TEST(CaptionsTunerRules, TheSizeLabelHasTwoDecimalsAndAFullStopInEveryLocale) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    double scale;
    const char* text;
  } cases[] = {{1.0, "1.00×"}, {0.7, "0.70×"}, {1.4, "1.40×"}, {1.2349, "1.23×"}};
  for (const auto& c : cases) EXPECT_EQ(caption_style_rules::sizeText(c.scale), QString::fromUtf8(c.text)) << c.scale;
  QLocale::setDefault(before);
}

TEST(CaptionsTunerRules, TheSampleIsAnnouncedByItsStylesName) {
  const CaptionStyleRules rules;
  EXPECT_EQ(rules.sampleAccessibleName("karaokePerWord"), QString::fromUtf8("Karaoke · Per-word caption sample"));
  EXPECT_EQ(rules.sampleAccessibleName("minimalBottom"), QString::fromUtf8("Minimal · Clean caption sample"));
}

}  // namespace
}  // namespace kelvara::testing
