// The placeholder palettes, the palette chosen for an id, and the skyline's bars.

#include <gtest/gtest.h>

#include <QSizeF>

#include "app/DesignSystem/ColorFromHex.h"
#include "app/DesignSystem/DesignTokens.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/DesignSystem/Skyline.h"

namespace kelvara {
namespace {

// Checks the values behind a placeholder picture: the fixed colour table, the table entry and seed
// derived from a video id, and the six skyline bars a seed produces. The id tests go through both
// the C++ function and the DesignTokens singleton, which takes the id as text and so also has to
// deal with text that is no id. The bar tests pass seeds straight to Skyline, so a failure there
// points at the generator and not at the hashing.
TEST(PlaceholderPalettes, AreTheEightPublishedPalettes) {
  const char* const expected[8][3] = {
      {"#3B1F4B", "#7A3D8C", "#FFB86B"}, {"#0E2538", "#1A5FA3", "#41C7E6"}, {"#2A1E0F", "#7A4B1A", "#F0A83A"},
      {"#0F1F17", "#2A6A3C", "#A5E472"}, {"#241019", "#7A2A4A", "#FF6B8A"}, {"#0D1429", "#2B3A7A", "#A3B4FF"},
      {"#1D0E0E", "#7A1A1A", "#FF6B3A"}, {"#0C1F1A", "#1A5F4A", "#5AD7B0"},
  };
  const auto& palettes = placeholderPalettes();
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      SCOPED_TRACE(testing::Message() << "palette " << i << " colour " << j);
      const ColorToken c = palettes[i][j];
      const std::string hex = expected[i][j];
      // Each string is a # followed by two hex digits per channel, so the pairs start at 1, 3 and
      // 5; "#3B1F4B" gives 59, 31 and 75.
      EXPECT_EQ(c.red, std::stoi(hex.substr(1, 2), nullptr, 16));
      EXPECT_EQ(c.green, std::stoi(hex.substr(3, 2), nullptr, 16));
      EXPECT_EQ(c.blue, std::stoi(hex.substr(5, 2), nullptr, 16));
      EXPECT_EQ(c.opacity, 1.0);
    }
  }
}

// Expected entries and seeds computed apart from this code (FNV-1a 64 over the RFC byte order).
struct IdCase {
  const char* id;
  std::size_t palette;
  // A double holds every 32-bit integer exactly, so the test can compare seeds with plain
  // equality.
  double seed;  // low 32 bits of the stable hash
};

// In each row the palette equals the seed modulo 8: 2579228665 leaves 1, and 3894618919 leaves 7.
// The first eight ids reach each palette once; the all-zero and all-F ids both land on 5.
const IdCase ids[] = {
    {"36F675CC-81E7-4EF5-E8E2-5D940ED90475", 0, 2040227480}, {"C6F87718-6D76-B07E-881E-D162AE2EB154", 1, 2579228665},
    {"6B0D549B-6F03-675A-1600-A35A099950D8", 2, 4227215090}, {"D23F0824-128B-2F33-0C5C-7FD0A6A3A450", 3, 719279091},
    {"6B4CB242-4A23-D596-2217-BEADDBC496CB", 4, 3850354084}, {"9531985D-5D9D-C9F8-1818-E811892F902B", 5, 2979444861},
    {"6513270E-269E-0D37-F2A7-4DE452E6B438", 6, 3972695462}, {"0FD630F1-F29D-0DA9-953F-48F1A09F76B5", 7, 3894618919},
    {"00000000-0000-0000-0000-000000000000", 5, 1627350117}, {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", 5, 4121028693},
};

TEST(PlaceholderPalettes, EntryAndSeedFollowTheIdsStableHash) {
  DesignTokens* ds = DesignTokens::instance();
  for (const auto& c : ids) {
    SCOPED_TRACE(c.id);
    const auto id = VideoID::parse(c.id);
    // The parsed id is dereferenced just below, so a failed parse has to end the test here.
    ASSERT_TRUE(id);
    EXPECT_EQ(placeholderPaletteIndex(*id), c.palette);
    EXPECT_EQ(ds->placeholderPaletteIndex(QString::fromLatin1(c.id)), static_cast<int>(c.palette));
    // Lower-case text must give the same entry, because the hash covers the id's bytes and not its
    // spelling.
    EXPECT_EQ(ds->placeholderPaletteIndex(QString::fromLatin1(c.id).toLower()), static_cast<int>(c.palette));
    EXPECT_EQ(ds->placeholderSeed(QString::fromLatin1(c.id)), c.seed);
  }
  // Text that is not an id yields -1 as index and 0 as seed, and an id in braces counts as such
  // text. A palette index past the end falls back to entry 0 and does not wrap, as 9 modulo 8
  // would give 1.
  EXPECT_EQ(ds->placeholderPaletteIndex("not an id"), -1);
  EXPECT_EQ(ds->placeholderSeed("{36F675CC-81E7-4EF5-E8E2-5D940ED90475}"), 0);
  EXPECT_EQ(ds->placeholderPalette(9), ds->placeholderPalette(0));
}

struct Bar {
  double x, y, width, height;
};

// Compares the six bars in order, since each index has its own expected place. Every bar must
// stand on the bottom edge: for seed 0 at height 100, 75.818 + 24.182 = 100. Bars may overlap or
// run past the right edge; the last one there ends at 172.1344 + 42.8324, beyond the width of 200.
void expectBars(std::int64_t seed, QSizeF size, const std::array<Bar, 6>& expected) {
  const auto bars = Skyline::bars(seed, size);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " bar " << i);
    EXPECT_NEAR(bars[i].x(), expected[i].x, 1e-6);
    EXPECT_NEAR(bars[i].y(), expected[i].y, 1e-6);
    EXPECT_NEAR(bars[i].width(), expected[i].width, 1e-6);
    EXPECT_NEAR(bars[i].height(), expected[i].height, 1e-6);
    EXPECT_NEAR(bars[i].bottom(), size.height(), 1e-9);
  }
}

TEST(Skyline, BarsFollowTheSeedsGenerator) {
  // Seed 0: the first bar takes a = 1013904223, so ua = 0.4223 and x = 0.4223 · 0.08 w.
  expectBars(0, QSizeF(200, 100),
             {{{6.7568, 75.818, 32.1336, 24.182},
               {42.3744, 63.068, 43.2916, 36.932},
               {66.6064, 77.942, 21.6224, 22.058},
               {98.2944, 79.256, 43.8236, 20.744},
               {136.4912, 33.41, 28.404, 66.59},
               {172.1344, 51.476, 42.8324, 48.524}}});
  // −1: the low 32 bits read as unsigned (4294967295).
  expectBars(-1, QSizeF(160, 90),
             {{{12.41344, 66.276, 26.36768, 23.724},
               {28.67584, 37.4562, 26.82688, 52.5438},
               {62.67904, 56.9988, 17.9408, 33.0012},
               {79.40224, 49.0446, 19.77984, 40.9554},
               {109.48352, 21.024, 26.6096, 68.976},
               {132.91392, 18.4698, 29.04, 71.5302}}});
}

// The added terms, 5 · 2^32 and 7 · 2^40, leave the low 32 bits untouched, so the bars must match
// exactly. Seeds 1 and 2 differ in those bits and guard against a generator that ignores its seed.
TEST(Skyline, OnlyTheLowThirtyTwoBitsOfTheSeedCount) {
  const QSizeF size(120, 90);
  EXPECT_EQ(Skyline::bars(0, size), Skyline::bars(0x500000000LL, size));
  EXPECT_EQ(Skyline::bars(123, size), Skyline::bars(123 + (7LL << 40), size));
  EXPECT_EQ(Skyline::bars(-1, size), Skyline::bars(0xFFFFFFFFLL, size));
  EXPECT_NE(Skyline::bars(1, size), Skyline::bars(2, size));
  EXPECT_EQ(Skyline::ground(size), QRectF(0, 0.68 * 90, 120, 0.32 * 90));
  EXPECT_DOUBLE_EQ(Skyline::barCornerRadius(size), 1.2);
}

}  // namespace
}  // namespace kelvara
