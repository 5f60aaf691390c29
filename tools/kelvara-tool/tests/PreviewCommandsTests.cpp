// kelvara-tool's style preview commands, run as a separate process.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Platform/Json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace {

using kelvara::platform::Json;
using kelvara::tool::test::outputJson;
using kelvara::tool::test::runTool;

// Runs the preview subcommands as separate processes and checks both what they print and the image
// they leave on disk. The tests take the JSON from stdout, then read the PNG header back through
// pngSize, so a printed size that does not match the file fails. A file that is absent or is no
// PNG gives 0 × 0, which matches none of the expected sizes. Failures are told apart by exit
// status: 1 when there is nothing to draw, 2 when the arguments are wrong.
struct PngSize {
  std::uint32_t width = 0, height = 0;
};

/// Width and height from a PNG file's header (signature, then the IHDR chunk).
PngSize pngSize(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Width and height end at byte 24, so the length test must come first: compare throws when its
  // start lies past the end of the string.
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {};
  auto big = [&](std::size_t at) {
    std::uint32_t v = 0;
    // PNG stores numbers high byte first: 00 00 04 38 gives 4 × 256 + 56 = 1080. The cast keeps
    // bytes from 0x80 up from being sign-extended over the bytes already gathered.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {big(16), big(20)};
}

TEST(PreviewCommands, CaptionTileAndCardFilesOfTheirSizes) {
  const auto dir = kelvara::testing::makeTempDir("preview");
  const auto tile = dir / "tile.png";
  const auto caption = runTool({"preview", "caption", "Short", "--style", "minimalBottom", "--out", tile.string()});
  ASSERT_EQ(caption.exitCode, 0) << caption.err;
  const Json printed = outputJson(caption);
  EXPECT_EQ(printed.at("path"), tile.string());
  // 88-pixel text at scale 2: 2 × 24 of padding, one line, 2 × 34 of bleed.
  EXPECT_EQ(printed.at("height"), 2 * 24 + 88 + 2 * 34);
  EXPECT_EQ(pngSize(tile).height, printed.at("height").get<std::uint32_t>());
  EXPECT_EQ(pngSize(tile).width, printed.at("width").get<std::uint32_t>());

  const auto card = dir / "card.png";
  const auto full = runTool({"preview", "card", "--style", "titleCardWhite", "--text", "稍后精彩", "--language", "chinese", "--out",
                             card.string()});
  ASSERT_EQ(full.exitCode, 0) << full.err;
  EXPECT_EQ(pngSize(card).width, 1080u);
  EXPECT_EQ(pngSize(card).height, 1920u);

  // Without --text the card comes out at half size, 540 × 960. It goes to the same path as the
  // full card, so the height read below also proves the file was replaced.
  const auto swatch = runTool({"preview", "card", "--style", "glassOutlined", "--language", "korean", "--out", card.string()});
  ASSERT_EQ(swatch.exitCode, 0) << swatch.err;
  EXPECT_EQ(outputJson(swatch).at("width"), 540);
  EXPECT_EQ(pngSize(card).height, 960u);
}

TEST(PreviewCommands, NothingToDrawIsAnErrorAndMistakesAreUsageErrors) {
  const auto out = kelvara::testing::makeTempDir("preview") / "x.png";
  const auto none = runTool({"preview", "card", "--style", "none", "--out", out.string()});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("none draws no card"), std::string::npos) << none.err;
  const auto empty = runTool({"preview", "card", "--style", "titleBarSlim", "--text", "", "--out", out.string()});
  EXPECT_EQ(empty.exitCode, 1);
  // Both failed commands were given this path, so one check covers them.
  EXPECT_FALSE(std::filesystem::exists(out));

  EXPECT_EQ(runTool({"preview", "caption", "x", "--style", "bold", "--out", out.string()}).exitCode, 2);
  EXPECT_EQ(runTool({"preview", "caption", "x", "--scale", "0", "--out", out.string()}).exitCode, 2);
  EXPECT_EQ(runTool({"preview", "card", "--out", out.string()}).exitCode, 2);  // --style is required
  const auto help = runTool({"preview", "caption", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--highlight WORD"), std::string::npos) << help.out;
}

}  // namespace
