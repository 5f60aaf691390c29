#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Platform/Files/Files.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/GraphicsError.h"
#include "Platform/Graphics/ImageFiles.h"
#include "Platform/Graphics/tests/GraphicsTestSupport.h"
#include "tests/support/TestEnvironment.h"

using namespace kelvara::platform::graphics;
using namespace kelvara::graphics_test;
namespace fs = std::filesystem;
namespace files = kelvara::platform::files;

namespace {

/// An opaque picture with smooth areas and edges (what stills look like to a JPEG coder).
Canvas picture(int w, int h) {
  Canvas canvas(w, h);
  GraphicsContext context(canvas);
  context.fillAll(LinearGradient{Point{0, 0}, Point{static_cast<double>(w), static_cast<double>(h)},
                                 {{0, Color{0.1, 0.3, 0.7, 1}}, {1, Color{0.9, 0.6, 0.2, 1}}}});
  context.fill(RoundedRect{Rect{w * 0.2, h * 0.3, w * 0.6, h * 0.3}, 12}, Color{1, 1, 1, 1});
  return canvas;
}

double meanAbsoluteError(const Canvas& a, const Canvas& b) {
  double sum = 0;
  for (int row = 0; row < a.height(); ++row)
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.pixel(x, row), q = b.pixel(x, row);
      sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
    }
  return sum / (3.0 * a.width() * a.height());
}

std::string contents(const fs::path& path) { return files::readFile(path); }

}  // namespace

TEST(ImageFiles, PngRoundTripKeepsPremultipliedPixels) {
  Canvas canvas(64, 32);
  {
    GraphicsContext context(canvas);
    context.fill(Rect{0, 0, 32, 32}, Color{1, 0, 0, 1});
    context.fill(Rect{32, 0, 32, 32}, Color{0, 0.5, 1, 0.4});  // translucent: un-premultiplied on the way out
  }
  const fs::path path = kelvara::testing::makeTempDir() / "round.png";
  writePng(canvas, path);
  const Canvas back = readPng(path);
  ASSERT_EQ(back.width(), 64);
  ASSERT_EQ(back.height(), 32);
  EXPECT_EQ(back.pixel(5, 5), canvas.pixel(5, 5));
  const Pixel original = canvas.pixel(40, 5);
  const Pixel read = back.pixel(40, 5);
  EXPECT_EQ(read.alpha, original.alpha);
  EXPECT_NEAR(read.green, original.green, 1);
  EXPECT_NEAR(read.blue, original.blue, 1);
  // A translucent pixel is stored straight: the file's own bytes say 0, 127/128, 255 at alpha 102.
  EXPECT_NEAR(original.alpha, 102, 1);
}

TEST(ImageFiles, JpegRoundTripAtQuality85) {
  const Canvas canvas = picture(540, 960);
  const fs::path path = kelvara::testing::makeTempDir() / "still.jpg";
  writeJpeg(canvas, path);
  const std::string bytes = contents(path);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
  const Canvas back = readJpeg(path);
  ASSERT_EQ(back.width(), 540);
  ASSERT_EQ(back.height(), 960);
  EXPECT_EQ(back.pixel(100, 100).alpha, 255);
  EXPECT_LT(meanAbsoluteError(canvas, back), 2.0);
  // Lower quality, smaller file; higher, larger.
  EXPECT_LT(encodeJpeg(canvas, 40).size(), bytes.size());
  EXPECT_GT(encodeJpeg(canvas, 98).size(), bytes.size());
  EXPECT_THROW(encodeJpeg(canvas, 0), GraphicsError);
}

TEST(ImageFiles, JpegStoresTheStraightColourOfTranslucentPixels) {
  Canvas canvas(32, 16);
  {
    GraphicsContext context(canvas);
    context.fill(Rect{0, 0, 16, 16}, Color{1, 0, 0, 0.5});  // premultiplied (0, 0, 128, 128)
  }
  const Canvas back = decodeJpeg(encodeJpeg(canvas));
  const Pixel translucent = back.pixel(8, 8);
  EXPECT_GT(translucent.red, 240);  // red, not the premultiplied dark red
  EXPECT_LT(translucent.green, 15);
  const Pixel clear = back.pixel(24, 8);
  EXPECT_LT(clear.red + clear.green + clear.blue, 20);  // fully transparent becomes black
}

TEST(ImageFiles, WritesGoThroughATemporaryNameAndReplaceOnlyWhenComplete) {
  const fs::path dir = kelvara::testing::makeTempDir();
  const fs::path target = dir / "vstill_A.jpg";
  const fs::path tmp = dir / "vstill_A.jpg.tmp";
  const Canvas canvas = picture(54, 96);

  // Created, with nothing left beside it.
  writeJpeg(canvas, target);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(tmp));
  const std::string first = contents(target);

  // Replaced in place.
  writeJpeg(picture(96, 54), target);
  EXPECT_NE(contents(target), first);
  EXPECT_EQ(readJpeg(target).width(), 96);

  // A stale temporary from an earlier attempt is removed first, even a symbolic link, whose
  // target is never written through.
  const fs::path elsewhere = dir / "elsewhere.txt";
  { std::ofstream(elsewhere) << "keep me"; }
  fs::create_symlink(elsewhere, tmp);
  writePng(canvas, target);
  EXPECT_EQ(contents(elsewhere), "keep me");
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
  EXPECT_EQ(readPng(target).width(), 54);

  // When the temporary cannot be written the old file stays as it was.
  const std::string before = contents(target);
  fs::create_directory(tmp);
  { std::ofstream(tmp / "occupied") << "x"; }
  EXPECT_THROW(writeJpeg(canvas, target), std::system_error);
  EXPECT_EQ(contents(target), before);
  // And a folder that does not exist is an error, not a partial file somewhere.
  EXPECT_THROW(writePng(canvas, dir / "missing" / "a.png"), std::system_error);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(ImageFiles, UnreadableBytesAreDecodingErrors) {
  try {
    decodePng("not a png at all");
    FAIL() << "decoded garbage";
  } catch (const GraphicsError& e) {
    EXPECT_EQ(e.kind(), GraphicsError::Kind::decodingFailed);
    EXPECT_EQ(e.localizedDescription(), "The image couldn’t be read.");
  }
  EXPECT_THROW(decodeJpeg(std::string("\xFF\xD8\xFF garbage", 12)), GraphicsError);
  // A truncated PNG is refused too.
  const std::string png = encodePng(picture(20, 20));
  EXPECT_THROW(decodePng(std::string_view(png).substr(0, png.size() / 2)), GraphicsError);
  EXPECT_THROW(readPng(kelvara::testing::makeTempDir() / "absent.png"), std::system_error);
}
