/*
 * Fixes how render settings, accent palettes, subtitle styles and the two style preset enums read
 * and write JSON. The central rule is that an unknown preset text falls back to a default, while a
 * missing required key or a value of the wrong type throws JsonError. Reading is checked by
 * editing one stored sample and inspecting the result, writing by looking at the keys that appear
 * and by reading the output back. NaN and infinity, which JSON cannot hold, must make the write
 * fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Style/SubtitleStyle.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

TEST(StylePresetRaw, CaseListsAndStrictRawValues) {
  // The case lists are copied into vectors so that they compare as a whole, which fixes both the
  // members and their order.
  const auto captions = allCases<CaptionStylePreset>();
  EXPECT_EQ(std::vector<CaptionStylePreset>(captions.begin(), captions.end()),
            (std::vector<CaptionStylePreset>{CaptionStylePreset::boldWord, CaptionStylePreset::karaokePerWord,
                                             CaptionStylePreset::minimalBottom, CaptionStylePreset::phraseBlock}));
  const auto cards = allCases<TaglineCardStylePreset>();
  EXPECT_EQ(std::vector<TaglineCardStylePreset>(cards.begin(), cards.end()),
            (std::vector<TaglineCardStylePreset>{
                TaglineCardStylePreset::coverCardTopSafe, TaglineCardStylePreset::titleBarSlim,
                TaglineCardStylePreset::stickerBouncy, TaglineCardStylePreset::titleCardWhite,
                TaglineCardStylePreset::glassOutlined, TaglineCardStylePreset::none}));
  // If two cases shared a raw text, one of them would come back as the other here.
  for (auto c : captions) EXPECT_EQ(fromRaw<CaptionStylePreset>(toRaw(c)), c);
  for (auto c : cards) EXPECT_EQ(fromRaw<TaglineCardStylePreset>(toRaw(c)), c);

  // Outside JSON the raw text is matched exactly: no fallback, no case folding.
  EXPECT_EQ(fromRaw<TaglineCardStylePreset>("titleBarSlim"), TaglineCardStylePreset::titleBarSlim);
  for (const char* bad : {"TitleBarSlim", "titlebarslim", "TITLEBARSLIM", "", "None"}) {
    EXPECT_FALSE(fromRaw<TaglineCardStylePreset>(bad)) << bad;
  }
  EXPECT_FALSE(fromRaw<CaptionStylePreset>("BoldWord"));
}

TEST(StylePresetJson, UnknownTextFallsBackOtherTypesFail) {
  // One JSON value read as both presets. The two optionals are filled or empty together, because
  // the loop tests only caption before it reads card.
  struct Case {
    Json value;
    std::optional<CaptionStylePreset> caption;  // nullopt: reading fails
    std::optional<TaglineCardStylePreset> card;
  };
  // A text valid for one enum can be unknown to the other: karaokePerWord is kept as a caption
  // style but becomes titleCardWhite as a card. The fallbacks are boldWord for captions and
  // titleCardWhite for cards. Wrong capitals and the empty string fall back too, while a number,
  // null, bool, object or array is refused.
  const std::vector<Case> cases = {
      {"karaokePerWord", CaptionStylePreset::karaokePerWord, TaglineCardStylePreset::titleCardWhite},
      {"none", CaptionStylePreset::boldWord, TaglineCardStylePreset::none},
      {"glassOutlined", CaptionStylePreset::boldWord, TaglineCardStylePreset::glassOutlined},
      {"neonGlow", CaptionStylePreset::boldWord, TaglineCardStylePreset::titleCardWhite},
      {"PhraseBlock", CaptionStylePreset::boldWord, TaglineCardStylePreset::titleCardWhite},
      {"", CaptionStylePreset::boldWord, TaglineCardStylePreset::titleCardWhite},
      {1, std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
      {true, std::nullopt, std::nullopt},
      {Json::object(), std::nullopt, std::nullopt},
      {Json::array({"boldWord"}), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.caption) {
      EXPECT_EQ(stylePresetFromJson<CaptionStylePreset>(c.value), *c.caption) << c.value.dump();
      EXPECT_EQ(stylePresetFromJson<TaglineCardStylePreset>(c.value), *c.card) << c.value.dump();
    } else {
      EXPECT_THROW(stylePresetFromJson<CaptionStylePreset>(c.value), JsonError) << c.value.dump();
      EXPECT_THROW(stylePresetFromJson<TaglineCardStylePreset>(c.value), JsonError) << c.value.dump();
    }
  }
  // none is a real case with its own text; it is not written as null.
  EXPECT_EQ(json::from(TaglineCardStylePreset::none), Json("none"));
}

// The base that each reading case edits. It has no captionsEnabled key, which is why the case for
// a missing one changes nothing. The palette texts equal those of AccentPalette::blue().
const char* kSettingsText = R"({
  "schemaVersion": 4,
  "captionStyle": "minimalBottom",
  "taglineCardStyle": "stickerBouncy",
  "coldOpenEnabled": true,
  "watermarkText": "@studio",
  "accentPalette": {"primary": "#2196F3", "background": "#0D1117", "text": "#E6E6E6"},
  "captionFontScale": 1.25,
  "taglineCardFontScale": 0.8
})";

TEST(RenderSettingsJson, Reading) {
  struct Case {
    const char* name;
    std::function<void(Json&)> mutate;
    std::function<void(const RenderSettings&)> check;  // null: the read must fail
  };
  // A null pointer converts to an empty std::function, which the loop tests as false and takes to
  // mean that the read must throw.
  const auto fails = nullptr;
  // Three keys may be missing or null: taglineCardFontScale then becomes 1.0, captionsEnabled true
  // and watermarkText absent, but a value of the wrong type in any of them still throws.
  // captionFontScale has no such default and must be there. An empty watermark stays an empty
  // string, distinct from an absent one. The schema version is kept as read, so 3 and 99 both pass
  // unchanged, and unknown keys are ignored at the top level and inside the palette.
  const std::vector<Case> cases = {
      {"stored form", [](Json&) {},
       [](const RenderSettings& s) {
         EXPECT_EQ(s.schemaVersion, 4);
         EXPECT_EQ(s.captionStyle, CaptionStylePreset::minimalBottom);
         EXPECT_EQ(s.taglineCardStyle, TaglineCardStylePreset::stickerBouncy);
         EXPECT_TRUE(s.coldOpenEnabled);
         EXPECT_EQ(s.watermarkText, "@studio");
         EXPECT_EQ(s.accentPalette, AccentPalette::blue());
         // Exact comparison works for 1.25, which binary holds exactly, and for 0.8 because the
         // parsed text and the literal round to the same double.
         EXPECT_EQ(s.captionFontScale, 1.25);
         EXPECT_EQ(s.taglineCardFontScale, 0.8);
       }},
      {"no taglineCardFontScale", [](Json& j) { j.erase("taglineCardFontScale"); },
       [](const RenderSettings& s) { EXPECT_EQ(s.taglineCardFontScale, 1.0); }},
      {"null taglineCardFontScale", [](Json& j) { j["taglineCardFontScale"] = nullptr; },
       [](const RenderSettings& s) { EXPECT_EQ(s.taglineCardFontScale, 1.0); }},
      {"taglineCardFontScale 1.4", [](Json& j) { j["taglineCardFontScale"] = 1.4; },
       [](const RenderSettings& s) { EXPECT_EQ(s.taglineCardFontScale, 1.4); }},
      {"text taglineCardFontScale", [](Json& j) { j["taglineCardFontScale"] = "1.4"; }, fails},
      {"no captionsEnabled", [](Json&) {}, [](const RenderSettings& s) { EXPECT_TRUE(s.captionsEnabled); }},
      {"captionsEnabled false", [](Json& j) { j["captionsEnabled"] = false; },
       [](const RenderSettings& s) { EXPECT_FALSE(s.captionsEnabled); }},
      {"null captionsEnabled", [](Json& j) { j["captionsEnabled"] = nullptr; },
       [](const RenderSettings& s) { EXPECT_TRUE(s.captionsEnabled); }},
      {"text captionsEnabled", [](Json& j) { j["captionsEnabled"] = "no"; }, fails},
      {"no watermarkText", [](Json& j) { j.erase("watermarkText"); },
       [](const RenderSettings& s) { EXPECT_FALSE(s.watermarkText); }},
      {"null watermarkText", [](Json& j) { j["watermarkText"] = nullptr; },
       [](const RenderSettings& s) { EXPECT_FALSE(s.watermarkText); }},
      {"empty watermarkText", [](Json& j) { j["watermarkText"] = ""; },
       [](const RenderSettings& s) { EXPECT_EQ(s.watermarkText, ""); }},
      {"numeric watermarkText", [](Json& j) { j["watermarkText"] = 5; }, fails},
      {"unknown captionStyle", [](Json& j) { j["captionStyle"] = "typewriter"; },
       [](const RenderSettings& s) { EXPECT_EQ(s.captionStyle, CaptionStylePreset::boldWord); }},
      {"unknown taglineCardStyle", [](Json& j) { j["taglineCardStyle"] = "holo"; },
       [](const RenderSettings& s) { EXPECT_EQ(s.taglineCardStyle, TaglineCardStylePreset::titleCardWhite); }},
      {"taglineCardStyle none", [](Json& j) { j["taglineCardStyle"] = "none"; },
       [](const RenderSettings& s) { EXPECT_EQ(s.taglineCardStyle, TaglineCardStylePreset::none); }},
      {"numeric captionStyle", [](Json& j) { j["captionStyle"] = 1; }, fails},
      {"null captionStyle", [](Json& j) { j["captionStyle"] = nullptr; }, fails},
      {"no captionStyle", [](Json& j) { j.erase("captionStyle"); }, fails},
      {"no taglineCardStyle", [](Json& j) { j.erase("taglineCardStyle"); }, fails},
      {"no captionFontScale", [](Json& j) { j.erase("captionFontScale"); }, fails},
      {"null captionFontScale", [](Json& j) { j["captionFontScale"] = nullptr; }, fails},
      {"schemaVersion 3", [](Json& j) { j["schemaVersion"] = 3; },
       [](const RenderSettings& s) { EXPECT_EQ(s.schemaVersion, 3); }},
      {"schemaVersion 99", [](Json& j) { j["schemaVersion"] = 99; },
       [](const RenderSettings& s) { EXPECT_EQ(s.schemaVersion, 99); }},
      {"no schemaVersion", [](Json& j) { j.erase("schemaVersion"); }, fails},
      {"text schemaVersion", [](Json& j) { j["schemaVersion"] = "4"; }, fails},
      {"no coldOpenEnabled", [](Json& j) { j.erase("coldOpenEnabled"); }, fails},
      {"numeric coldOpenEnabled", [](Json& j) { j["coldOpenEnabled"] = 1; }, fails},
      {"no accentPalette", [](Json& j) { j.erase("accentPalette"); }, fails},
      {"palette without text", [](Json& j) { j["accentPalette"].erase("text"); }, fails},
      {"palette with numeric primary", [](Json& j) { j["accentPalette"]["primary"] = 0xFFD700; }, fails},
      {"palette not an object", [](Json& j) { j["accentPalette"] = "#FFD700"; }, fails},
      {"unknown keys", [](Json& j) { j["vignette"] = true; j["accentPalette"]["glow"] = "#000000"; },
       [](const RenderSettings& s) { EXPECT_EQ(s.accentPalette, AccentPalette::blue()); }},
  };
  for (const auto& c : cases) {
    // The check lambdas do not know their case, so the trace puts its name into any failure they
    // report.
    SCOPED_TRACE(c.name);
    // Parsed anew for each case, so one edit cannot carry over into the next.
    Json j = json::parse(kSettingsText);
    c.mutate(j);
    if (c.check) {
      c.check(RenderSettings::fromJson(j));
    } else {
      EXPECT_THROW(RenderSettings::fromJson(j), JsonError);
    }
  }
  EXPECT_THROW(RenderSettings::fromJson(Json::array()), JsonError);
}

TEST(RenderSettingsJson, WritingAndRoundTrip) {
  // captionsEnabled is not among these eight values and keeps its default, which must be on, as
  // the written form has no key for it.
  const RenderSettings plain{RenderSettings::currentSchemaVersion,
                             CaptionStylePreset::boldWord,
                             TaglineCardStylePreset::titleCardWhite,
                             true,
                             std::nullopt,
                             AccentPalette::gold(),
                             1.0,
                             1.0};
  const Json written = plain.toJson();
  EXPECT_FALSE(written.contains("watermarkText"));
  EXPECT_EQ(written.at("schemaVersion"), 4);
  EXPECT_EQ(written.at("captionStyle"), "boldWord");
  EXPECT_EQ(written.at("taglineCardStyle"), "titleCardWhite");
  EXPECT_EQ(written.at("accentPalette"), json::parse(R"({"primary":"#FFD700","background":"#1A1A2E","text":"#FFFFFF"})"));
  // Nine possible keys less watermarkText and captionsEnabled. taglineCardFontScale is written
  // even at 1.0, the value a missing key would give.
  EXPECT_EQ(written.size(), 7u);

  const RenderSettings back = RenderSettings::fromJson(json::parse(json::write(written, true)));
  EXPECT_EQ(back.schemaVersion, 4);
  EXPECT_EQ(back.captionStyle, CaptionStylePreset::boldWord);
  EXPECT_EQ(back.taglineCardStyle, TaglineCardStylePreset::titleCardWhite);
  EXPECT_TRUE(back.coldOpenEnabled);
  EXPECT_FALSE(back.watermarkText);
  EXPECT_EQ(back.accentPalette, AccentPalette::gold());
  EXPECT_EQ(back.captionFontScale, 1.0);
  EXPECT_EQ(back.taglineCardFontScale, 1.0);

  RenderSettings marked = plain;
  // An empty watermark is present, so its key must be written; testing for emptiness in place of
  // presence would lose it.
  marked.watermarkText = "";
  EXPECT_EQ(marked.toJson().at("watermarkText"), "");

  // Only a look without captions says so; a captioned one writes what older files hold.
  EXPECT_FALSE(written.contains("captionsEnabled"));
  RenderSettings bare = plain;
  // Since a missing key reads as true, false has to be written explicitly or captions would come
  // back on.
  bare.captionsEnabled = false;
  EXPECT_EQ(bare.toJson().at("captionsEnabled"), false);
  EXPECT_FALSE(RenderSettings::fromJson(bare.toJson()).captionsEnabled);

  // The check spans toJson and write together, so either may be the one that throws.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    RenderSettings s = plain;
    s.captionFontScale = bad;
    EXPECT_THROW(json::write(s.toJson()), JsonError);
    // Back to the valid settings first; otherwise the bad captionFontScale would still be there
    // and the throw would prove nothing about taglineCardFontScale.
    s = plain;
    s.taglineCardFontScale = bad;
    EXPECT_THROW(json::write(s.toJson()), JsonError);
  }
}

TEST(AccentPalette, BuiltInsAndStrictReading) {
  // Each row pairs a built-in palette with its texts in the order the initializer below takes
  // them: primary, background, text.
  struct Row {
    const AccentPalette& palette;
    const char* primary;
    const char* background;
    const char* text;
  } rows[] = {
      {AccentPalette::gold(), "#FFD700", "#1A1A2E", "#FFFFFF"},
      {AccentPalette::blue(), "#2196F3", "#0D1117", "#E6E6E6"},
      {AccentPalette::coral(), "#FF6B6B", "#2D1B69", "#FFFFFF"},
      {AccentPalette::green(), "#81C784", "#1B2D1B", "#F0F0F0"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.palette, (AccentPalette{r.primary, r.background, r.text})) << r.primary;
    EXPECT_EQ(AccentPalette::fromJson(r.palette.toJson()), r.palette);
    EXPECT_EQ(std::hash<AccentPalette>{}(AccentPalette::fromJson(r.palette.toJson())), std::hash<AccentPalette>{}(r.palette));
  }
  EXPECT_NE(AccentPalette::gold(), AccentPalette::coral());
  // Texts are kept as written, not normalised.
  EXPECT_EQ(AccentPalette::fromJson(json::parse(R"({"primary":"#ffd700","background":"x","text":""})")).primary, "#ffd700");
  // The first lacks a text, the second has a null one. All three palette texts are required,
  // though their content is free: x and an empty string passed above.
  for (const char* bad : {R"({"primary":"#FFD700","background":"#1A1A2E"})", R"({"primary":null,"background":"#1A1A2E","text":"#FFFFFF"})"}) {
    EXPECT_THROW(AccentPalette::fromJson(json::parse(bad)), JsonError) << bad;
  }
}

TEST(SubtitleStyle, StrictRoundTrip) {
  const SubtitleStyle style{42.0, "heavy", "#FFFFFF", "#000000AA", 12.5};
  const SubtitleStyle back = SubtitleStyle::fromJson(json::parse(json::write(style.toJson())));
  EXPECT_EQ(back, style);
  EXPECT_EQ(std::hash<SubtitleStyle>{}(back), std::hash<SubtitleStyle>{}(style));
  // All five keys are required. j is made again on each pass, so exactly one key is missing at a
  // time.
  for (const char* key : {"fontSize", "fontWeight", "textColor", "containerColor", "cornerRadius"}) {
    Json j = style.toJson();
    j.erase(key);
    EXPECT_THROW(SubtitleStyle::fromJson(j), JsonError) << key;
  }
  SubtitleStyle nan = style;
  // One bad number is enough to fail the whole write, as with the font scales above.
  nan.cornerRadius = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(json::write(nan.toJson()), JsonError);
}

}  // namespace
}  // namespace kelvara
