// Colour strings of the render settings' accent palettes.

#include <gtest/gtest.h>

#include "app/DesignSystem/ColorFromHex.h"
#include "app/DesignSystem/DSColor.h"

namespace kelvara {
namespace {

struct Case {
  const char* text;
  std::optional<ColorToken> expected;  // none: the accent colour
};

const Case cases[] = {
    {"#FFD700", ColorToken{255, 215, 0}},
    {"FFD700", ColorToken{255, 215, 0}},
    {"#ffd700", ColorToken{255, 215, 0}},
    {"#0A0e13", ColorToken{10, 14, 19}},
    {"#000000", ColorToken{0, 0, 0}},
    {"+FFD70", ColorToken{15, 253, 112}},  // a sign counts as one of the six characters
    {"#+FFD70", ColorToken{15, 253, 112}},
    {"-00000", ColorToken{0, 0, 0}},       // "-" only for zero
    {"-00001", std::nullopt},
    {"#FFF", std::nullopt},
    {"#FFD7001", std::nullopt},
    {"", std::nullopt},
    {"#", std::nullopt},
    {"#GGGGGG", std::nullopt},
    {"##FFD70", std::nullopt},  // only one "#" is removed
    {" FFD700", std::nullopt},
    {"FFD700 ", std::nullopt},
    {"0xFFD7", std::nullopt},
    {"+-FFD7", std::nullopt},
    {"#FFD7\xC3\xA9", std::nullopt},  // six characters but not hex
};

TEST(ColorFromHex, ParsesSixHexDigitsAndFallsBackToAccent) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(colorFromHex(c.text), c.expected.value_or(DSColor::accent));
    EXPECT_EQ(colorFromHex(c.text).opacity, 1.0);
  }
}

}  // namespace
}  // namespace kelvara
