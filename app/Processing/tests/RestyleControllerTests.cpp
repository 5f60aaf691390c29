// The restyle panel's one-time fill from the project's render_settings.json, as a table of the
// files a project can have, over a real artifact folder.

#include <gtest/gtest.h>

#include <fstream>

#include "SharedModels/Style/RenderSettings.h"
#include "app/Library/tests/LibraryServices.h"
#include "app/Processing/RestyleController.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"

namespace kelvara::testing {
namespace {

// The six options compared as one value. The defaulted == serves EXPECT_EQ, and the stream
// operator below lets a failed case print both sides readably.
struct Options {
  QString captionStyle;
  double captionFontScale;
  bool taglineCardEnabled;
  QString taglineCardStyle;
  double taglineFontScale;
  bool hookEnabled;
  bool operator==(const Options&) const = default;
};

Options optionsOf(const RestyleController& c) {
  return {c.captionStyleText(), c.captionFontScale(), c.taglineCardEnabled(), c.taglineCardStyleText(),
          c.taglineFontScale(),  c.hookEnabled()};
}

std::ostream& operator<<(std::ostream& os, const Options& o) {
  return os << o.captionStyle.toStdString() << " " << o.captionFontScale << " card " << o.taglineCardEnabled << " "
            << o.taglineCardStyle.toStdString() << " " << o.taglineFontScale << " hook " << o.hookEnabled;
}

// What the panel holds when no usable settings file is found; the first three cases expect exactly
// this.
const Options defaults{"boldWord", 1.0, true, "titleCardWhite", 1.0, true};

TEST(ProcessingRestyleFill, TakesTheProjectsLookOnceAndKeepsTheDefaultsWithoutOne) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // none: no file
    Options expected;
  };
  // A file counts whole or not at all: with a required key missing, its phraseBlock is dropped too
  // and boldWord stays. In the last two cases coldOpenEnabled becomes the hook switch, and a card
  // style of "none" turns the card off while the style reads titleCardWhite, so a style is there
  // if the card is switched on again. A size the file lacks reads 1.0.
  const std::vector<Case> cases{
      {"no file", std::nullopt, defaults},
      {"not JSON", "{ not json", defaults},
      {"a required key missing", R"({"schemaVersion": 4, "captionStyle": "phraseBlock"})", defaults},
      {"a card and its size",
       R"({"schemaVersion": 4, "captionStyle": "phraseBlock", "taglineCardStyle": "glassOutlined",
           "coldOpenEnabled": false, "accentPalette": {"primary": "#F5B841", "background": "#1A1A1A", "text": "#FFFFFF"},
           "captionFontScale": 0.8, "taglineCardFontScale": 1.3, "watermarkText": "@me"})",
       {"phraseBlock", 0.8, true, "glassOutlined", 1.3, false}},
      {"no card, no tagline size, an older version",
       R"({"schemaVersion": 2, "captionStyle": "karaokePerWord", "taglineCardStyle": "none",
           "coldOpenEnabled": true, "accentPalette": {"primary": "#F5B841", "background": "#1A1A1A", "text": "#FFFFFF"},
           "captionFontScale": 1.1})",
       {"karaokePerWord", 1.1, false, "titleCardWhite", 1.0, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A library and a controller of their own for every case, since the fill runs once per
    // controller.
    ScratchLibrary lib;
    const LibraryVideo v = lib.addVideo("Keynote");
    if (c.file) lib.addArtifact(v, ArtifactStore::FileName::renderSettings, *c.file);
    RestyleController controller;
    controller.setServices(libraryServices(lib));
    controller.setVideoValue(QVariant::fromValue(LibraryVideoItem{v}));
    EXPECT_FALSE(controller.prefilled()) << "nothing before the panel appears";
    // With services and video already set, appearing is what triggers the fill, so the settings
    // file has to be in place by now.
    controller.appear();
    EXPECT_TRUE(controller.prefilled());
    EXPECT_EQ(optionsOf(controller), c.expected);
  }
}

TEST(ProcessingRestyleFill, RunsOncePerPanelSoChangedOptionsSurviveAnotherAppearance) {
  ScratchLibrary lib;
  const LibraryVideo v = lib.addVideo("Keynote");
  RenderSettings look;
  // Differs from the default boldWord, so that a fill can be told from no fill.
  look.captionStyle = CaptionStylePreset::phraseBlock;
  lib.artifacts->write(look, ArtifactStore::FileName::renderSettings, v.id);
  RestyleController controller;
  // The panel may appear before its services or its video are there: the fill waits for both.
  controller.appear();
  controller.setVideoValue(QVariant::fromValue(LibraryVideoItem{v}));
  EXPECT_FALSE(controller.prefilled());
  // The services arrive last here and set the fill off themselves, without another appear.
  controller.setServices(libraryServices(lib));
  ASSERT_TRUE(controller.prefilled());
  EXPECT_EQ(controller.captionStyleText(), QStringLiteral("phraseBlock"));

  controller.setCaptionStyleText(QStringLiteral("minimalBottom"));
  controller.setTaglineCardStyleText(QStringLiteral("none"));  // never a style: the switch stands for it
  controller.setCaptionFontScale(3.0);                          // the slider's range
  // A second fill here would bring phraseBlock back from the file and wipe out the changes made
  // above.
  controller.appear();
  EXPECT_EQ(controller.captionStyleText(), QStringLiteral("minimalBottom"));
  EXPECT_EQ(controller.taglineCardStyleText(), QStringLiteral("titleCardWhite"));
  EXPECT_EQ(controller.captionFontScale(), RestyleController::maxScale);
}

}  // namespace
}  // namespace kelvara::testing
