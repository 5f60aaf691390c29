// Hex colours, contrast text, card templates, caption text styles and their fonts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/TextLayout.h"
#include "RenderEngine/Styles/AccentPaletteColors.h"
#include "RenderEngine/Styles/CaptionFont.h"
#include "RenderEngine/Styles/CardTemplate.h"
#include "RenderEngine/Styles/HexColor.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "SharedModels/Style/AccentPalette.h"

namespace kelvara {
namespace {

using platform::graphics::Color;

constexpr ContentLanguage kLanguages[] = {ContentLanguage::english, ContentLanguage::chinese, ContentLanguage::traditionalChinese,
                                          ContentLanguage::japanese, ContentLanguage::korean};
constexpr CaptionStylePreset kPresets[] = {CaptionStylePreset::boldWord, CaptionStylePreset::karaokePerWord,
                                           CaptionStylePreset::minimalBottom, CaptionStylePreset::phraseBlock};

// The tolerance lets expected values be written with three decimals (0xD7 / 255 = 0.8431 against
// 0.843) yet is below one 8-bit step (1 / 255 = 0.0039), so a channel off by one still fails. The
// input text is printed to tell which table row failed.
void expectColor(const Color& actual, const Color& expected, const std::string& input) {
  EXPECT_NEAR(actual.red, expected.red, 0.0015) << input;
  EXPECT_NEAR(actual.green, expected.green, 0.0015) << input;
  EXPECT_NEAR(actual.blue, expected.blue, 0.0015) << input;
  EXPECT_NEAR(actual.alpha, expected.alpha, 0.0015) << input;
}

// Two things are decided separately: the character count after trimming and dropping one "#"
// chooses the layout (eight means RRGGBBAA, otherwise RRGGBB with full alpha), and the scan gives
// the number whose low bits fill it. So "#FFF" is 0x000FFF: red 0x00, green 0x0F, blue 0xFF.
TEST(HexColor, ReadsTheHexTextsByTheRule) {
  const struct {
    std::string text;
    Color expected;
  } cases[] = {
      {"#FFD700", {1, 0.843, 0, 1}},
      {" 141414E6 ", {0.078, 0.078, 0.078, 0.902}},
      {"#00000000", {0, 0, 0, 0}},
      {"#FFF", {0, 0.059, 1, 1}},                // short forms are not expanded
      {"no digits", {0, 0, 0, 1}},               // nothing scans: opaque black
      {"", {0, 0, 0, 1}},
      {"\n#2196F3\t", {0x21 / 255.0, 0x96 / 255.0, 0xF3 / 255.0, 1}},
      {"\u3000#FFD700\u00A0", {1, 0.843, 0, 1}},  // Unicode blanks are trimmed too
      {"#ff6b6b", {1, 0x6B / 255.0, 0x6B / 255.0, 1}},
      {"FFD700 and more", {1, 0.843, 0, 1}},      // the scan stops at the first non-digit
      {"#12zz5678", {0, 0, 0, 0x12 / 255.0}},     // eight characters: RRGGBBAA of what scanned (0x12)
      {"#FFFFFFFFFFFFFFFFFF", {1, 1, 1, 1}},      // too large for 64 bits scans as all ones
      {"0x00FF00", {0, 0, 1, 0}},                 // "0x" is a prefix; eight characters: RRGGBBAA of 0xFF00
      {"##FFD700", {0, 0, 0, 1}},                 // only one "#" is dropped
  };
  for (const auto& c : cases) expectColor(cgColor(c.text), c.expected, c.text);
}

// Checks that the palette helpers give the same colours as the hex rule above, with one sample for
// each of the primary, background and text roles.
TEST(HexColor, PaletteColoursAreTheirHexTexts) {
  expectColor(primaryColor(AccentPalette::gold()), {1, 0.843, 0, 1}, "gold primary");
  expectColor(backgroundColor(AccentPalette::gold()), {0x1A / 255.0, 0x1A / 255.0, 0x2E / 255.0, 1}, "gold background");
  expectColor(textColor(AccentPalette::blue()), {0xE6 / 255.0, 0xE6 / 255.0, 0xE6 / 255.0, 1}, "blue text");
}

// Dark text is chosen only above a luminance of 0.6, and also when the background can't be read.
// The figures noted in the table fit weights of 0.2126, 0.7152 and 0.0722 on channels divided by
// 255, with no gamma step: #2196F3 gives 0.028 + 0.421 + 0.069 = 0.52, so white. The grey 0x99 is
// 0.6 exactly and guards the strict comparison.
TEST(CardTemplate, ContrastTextFollowsTheLuminance) {
  const struct {
    const char* background;
    const char* text;
  } cases[] = {
      {"#FFD700", "#141414"},  // L ≈ 0.82
      {"#2196F3", "#FFFFFF"},  // L ≈ 0.52
      {"#81C784", "#141414"},  // L ≈ 0.70
      {"#FF6B6B", "#FFFFFF"},  // L ≈ 0.54
      {"#000000", "#FFFFFF"},
      {"FFFFFF", "#141414"},   // the "#" is optional
      {"#FFF", "#141414"},     // fewer than six characters
      {"#GG0000", "#141414"},  // a pair that is not hexadecimal
      {"#FF+F00", "#141414"},
      {"#9999990", "#FFFFFF"},  // characters after the third pair are not read (L = 0.6 is not above it)
  };
  for (const auto& c : cases) EXPECT_EQ(CardTemplate::contrastTextHex(c.background), c.text) << c.background;
}

// Shows where the accent argument ends up: the sticker's background, the glass card's border, and
// nowhere in the cover card, the slim bar or the placeholder.
TEST(CardTemplate, TemplatesOfTheStyles) {
  const CardTemplate sticker = CardTemplate::templateFor(TaglineCardStylePreset::stickerBouncy, "#2196F3");
  EXPECT_EQ(sticker.backgroundColorHex, "#2196F3");
  // The same white that contrastTextHex gives for this blue.
  EXPECT_EQ(sticker.textColorHex, "#FFFFFF");
  EXPECT_EQ(sticker.fontSize, 42);
  EXPECT_EQ(sticker.cornerRadius, 26);
  EXPECT_FALSE(sticker.borderColorHex);

  const CardTemplate glass = CardTemplate::templateFor(TaglineCardStylePreset::glassOutlined, "#2196F3");
  // Comparing an optional with a text is false when the optional is empty, so this also proves
  // that a border is set.
  EXPECT_EQ(glass.borderColorHex, "#2196F3");
  EXPECT_EQ(glass.borderWidth, 3);
  EXPECT_EQ(glass.backgroundColorHex, "#0A0A0A59");

  // Whole templates are compared, so a change to any field that takes part in equality has to be
  // repeated here. The gold passed in appears in no field.
  EXPECT_EQ(CardTemplate::templateFor(TaglineCardStylePreset::coverCardTopSafe, "#FFD700"),
            (CardTemplate{46, "Helvetica-Bold", "#FFFFFF", "#0A0A0AF2", std::nullopt, 0, 22, 120, 32}));
  EXPECT_EQ(CardTemplate::templateFor(TaglineCardStylePreset::titleBarSlim, "#FFD700"),
            (CardTemplate{38, "Helvetica-Bold", "#FFFFFF", "#141414E6", std::nullopt, 0, 8, 120, 24}));
  // Zero sizes and two colours with alpha 00. titleCardWhite shares this value with none, so its
  // template carries no usable font size or colour.
  const CardTemplate placeholder{0, "Helvetica", "#00000000", "#00000000", std::nullopt, 0, 0, 0, 0};
  EXPECT_EQ(CardTemplate::templateFor(TaglineCardStylePreset::titleCardWhite, "#FFD700"), placeholder);
  EXPECT_EQ(CardTemplate::templateFor(TaglineCardStylePreset::none, "#FFD700"), placeholder);
}

// Each preset is compared with its English version after the font name is copied over; any other
// field that varied by language would break the equality.
TEST(TextStyle, PresetsDifferByLanguageOnlyInTheirFont) {
  for (const CaptionStylePreset preset : kPresets) {
    const TextStyle english = TextStyle::captionPreset(preset, ContentLanguage::english);
    for (const ContentLanguage language : kLanguages) {
      TextStyle style = TextStyle::captionPreset(preset, language);
      // Has to come before the assignment below, which would hide an empty name.
      EXPECT_FALSE(style.fontName.empty());
      style.fontName = english.fontName;
      EXPECT_EQ(style, english) << toRaw(preset) << " " << toRaw(language);
    }
  }
  TextStyle bold = TextStyle::captionPreset(CaptionStylePreset::boldWord, ContentLanguage::english);
  const TextStyle karaoke = TextStyle::captionPreset(CaptionStylePreset::karaokePerWord, ContentLanguage::english);
  EXPECT_EQ(bold.fontSize, 52);
  EXPECT_EQ(karaoke.fontSize, 48);
  // Once these three fields are copied, full equality shows that boldWord and karaokePerWord
  // differ in nothing else. The sizes are checked first because this line overwrites the 52.
  bold.fontSize = karaoke.fontSize;
  bold.bottomMargin = karaoke.bottomMargin;
  bold.renderMode = karaoke.renderMode;
  EXPECT_EQ(bold, karaoke);

  const TextStyle block = TextStyle::captionPreset(CaptionStylePreset::phraseBlock, ContentLanguage::english);
  EXPECT_EQ(block.containerColorHex, "#141414FF");
  EXPECT_EQ(block.entrance, CaptionEntrance::popIn);
  EXPECT_EQ(block.renderMode, CaptionRenderMode::plain);
  EXPECT_EQ(block.outlineWidthPercent, 7);
  const TextStyle minimal = TextStyle::captionPreset(CaptionStylePreset::minimalBottom, ContentLanguage::english);
  // B3 is the alpha: 179 / 255, about 0.7.
  EXPECT_EQ(minimal.shadowColorHex, "#000000B3");
  EXPECT_EQ(minimal.bottomMargin, 80);
}

// Pins the font names the presets ask for. Japanese shows that the preset matters as well as the
// language: minimalBottom takes W6 and phraseBlock W8.
TEST(TextStyle, FontsOfTheRolesAndLanguages) {
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::phraseBlock, ContentLanguage::chinese).fontName, "HiraginoSansGB-W6");
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::minimalBottom, ContentLanguage::japanese).fontName, "HiraginoSans-W6");
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::phraseBlock, ContentLanguage::japanese).fontName, "HiraginoSans-W8");
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::phraseBlock, ContentLanguage::traditionalChinese).fontName,
            "PingFangTC-Semibold");
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::karaokePerWord, ContentLanguage::korean).fontName, "AppleSDGothicNeo-Bold");
  EXPECT_EQ(TextStyle::captionPreset(CaptionStylePreset::phraseBlock, ContentLanguage::korean).fontName, "AppleSDGothicNeo-Heavy");
  // The overload without a role must stay the same as asking for the heavy role; the face test
  // below passes its result as the second name to resolve().
  for (const ContentLanguage language : kLanguages)
    EXPECT_EQ(CaptionFont::fontName(language), CaptionFont::fontName(CaptionFont::Role::heavy, language));
  // English has one face for all three roles, so a mix-up of roles can only show in another
  // language.
  for (const auto role : {CaptionFont::Role::heavy, CaptionFont::Role::block, CaptionFont::Role::medium})
    EXPECT_EQ(CaptionFont::fontName(role, ContentLanguage::english), "Helvetica-Bold");
}

// Every face a caption, card or label uses is installed and draws its language's sample text
// with the right regional face and no missing glyphs (no boxes in place of characters).
TEST(TextStyle, EveryLanguagesFacesDrawItsText) {
  using namespace platform::graphics;
  // These are the beginnings of the names of the faces that draw, not of the names asked for:
  // English asks for Helvetica-Bold and is drawn by a NimbusSans face. The sc, tc, jp and kr
  // endings keep the regional CJK faces apart.
  const struct {
    ContentLanguage language;
    const char* faceFamilyPrefix;
  } cases[] = {{ContentLanguage::english, "NimbusSans"},
               {ContentLanguage::chinese, "NotoSansCJKsc"},
               {ContentLanguage::traditionalChinese, "NotoSansCJKtc"},
               {ContentLanguage::japanese, "NotoSansCJKjp"},
               {ContentLanguage::korean, "NotoSansCJKkr"}};
  for (const auto& c : cases) {
    const auto texts = render_test::sampleTexts(c.language);
    for (const auto role : {CaptionFont::Role::heavy, CaptionFont::Role::block, CaptionFont::Role::medium}) {
      const std::string name(CaptionFont::fontName(role, c.language));
      // An expectation, not an assertion: a missing font is reported and the loop goes on to the
      // other roles and languages.
      EXPECT_TRUE(FontCatalog::shared().isInstalled(name)) << name;
      AttributedText text;
      // Caption and tagline go into one layout, so a glyph missing from either text is counted.
      text.text = texts.caption + " " + texts.tagline;
      text.font = FontCatalog::shared().resolve(name, CaptionFont::fontName(c.language));
      text.fontSize = 48;
      // Chinese and Japanese share Han code points, so the characters alone don't say which
      // regional face is wanted.
      text.languageTag = std::string(code(c.language));
      const TextLayout layout(text, TextConstraints{924});
      EXPECT_EQ(layout.unknownGlyphCount(), 0) << name;
      // front() on an empty list is undefined, so the test stops here if no face was used.
      ASSERT_FALSE(layout.fontsUsed().empty());
      // rfind with position 0 can match only at the very start, which makes this a prefix test: a
      // name that holds the prefix further along gives npos, not 0. Only the first face listed is
      // checked.
      EXPECT_EQ(layout.fontsUsed().front().rfind(c.faceFamilyPrefix, 0), 0u) << name << " drew " << layout.fontsUsed().front();
    }
  }
}

}  // namespace
}  // namespace kelvara
