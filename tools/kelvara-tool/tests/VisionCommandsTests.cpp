// kelvara-tool's vision commands, run as a separate process over the generated media.

#include <gtest/gtest.h>

#include <set>

#include "Platform/Json/Json.h"
#include "tests/support/TestEnvironment.h"
#include "tools/kelvara-tool/tests/ToolProcess.h"

namespace {

using kelvara::platform::Json;
using kelvara::tool::test::outputJson;
using kelvara::tool::test::runTool;

std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
  return keys;
}

bool isBoxInFrame(const Json& face) {
  const double x = face.at("x"), y = face.at("y"), w = face.at("width"), h = face.at("height");
  return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= 1 && y + h <= 1;
}

}  // namespace

// Both commands print a face box in the one form: {"x", "y", "width", "height"}, fractions of the
// frame with the origin at the lower-left corner, so the two faces of the fixture (upper half of
// the picture) have y above one half in both.
TEST(VisionCommands, FacesAndFrameQualityPrintBoxesInOneForm) {
  KELVARA_REQUIRE_FIXTURE(video, "vision-two-faces.mp4");
  KELVARA_REQUIRE_FIXTURE(image, "vision-two-faces.png");
  const std::set<std::string> boxKeys{"x", "y", "width", "height"};

  const auto sampled = runTool({"faces", video.string(), "--start", "0", "--end", "0.3"});
  ASSERT_EQ(sampled.exitCode, 0) << sampled.err;
  const Json samples = outputJson(sampled).at("faceTrackSamples");
  ASSERT_EQ(samples.size(), 3u);  // 0, 0.1 and 0.2 at the default interval
  EXPECT_DOUBLE_EQ(samples[2].at("time").get<double>(), 0.2);
  for (const auto& sample : samples) {
    ASSERT_EQ(sample.at("faces").size(), 2u) << sample;
    for (const auto& face : sample.at("faces")) {
      EXPECT_EQ(keysOf(face), boxKeys);
      EXPECT_TRUE(isBoxInFrame(face)) << face;
      EXPECT_GT(face.at("y").get<double>(), 0.5) << face;
    }
  }

  const auto measured = runTool({"frame-quality", image.string()});
  ASSERT_EQ(measured.exitCode, 0) << measured.err;
  const Json quality = outputJson(measured);
  EXPECT_EQ(quality.at("signals").at("faceCount"), 2);
  EXPECT_EQ(quality.at("classification").at("issue"), "multiPerson");
  const Json& faces = quality.at("measures").at("faces");
  ASSERT_EQ(faces.size(), 2u);
  for (const auto& face : faces) {
    auto keys = keysOf(face);
    keys.erase("quality");
    EXPECT_EQ(keys, boxKeys);
    EXPECT_TRUE(isBoxInFrame(face)) << face;
    EXPECT_GT(face.at("y").get<double>(), 0.5) << face;
  }
  // The same faces, found in the video's frame and in the still, lie in the same place.
  EXPECT_NEAR(faces[0].at("x").get<double>(), samples[0].at("faces")[0].at("x").get<double>(), 0.02);

  const auto overridden = runTool({"frame-quality", image.string(), "--mean-luma", "0.02"});
  ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_EQ(outputJson(overridden).at("meanLuma"), 0.02);
}

// A file that cannot be read is a failure, never an empty result.
TEST(VisionCommands, UnreadableInputsExitWithOne) {
  const auto dir = kelvara::testing::makeTempDir("vision");
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"frame-quality", (dir / "missing.png").string()},
       "Kelvara could not analyse this picture. Check that the file is a readable image, then try again.\n"},
      {{"faces", (dir / "missing.mp4").string(), "--start", "0", "--end", "1"},
       "The file can’t be found. Check that it is still where you chose it, then try again.\n"},
      {{"faces", (kelvara::testing::fixturesDir() / "garbage.mp4").string(), "--start", "0", "--end", "1"},
       "This file can’t be opened: it is empty, damaged or incomplete, or not a video or sound file. Choose another "
       "file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto r = runTool(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}
