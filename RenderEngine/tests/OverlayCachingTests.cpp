// The overlays' patches and caches change no pixel: every frame composited from cached patches
// equals the same frame drawn afresh the literal way (each overlay's whole transparent image,
// composited in order), on one thread or on several at once; and the cache stays bounded.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "RenderEngine/Overlays/internal/OverlayCache.h"
#include "RenderEngine/tests/OverlayScenes.h"
#include "RenderEngine/tests/OverlayTestSupport.h"

namespace kelvara::render_test {
namespace {

using detail::OverlayCache;

/// A clip's overlays in drawing order: a 2.5 s cold open, a title card and a template card,
/// captions in three styles and two languages, a watermark.
std::vector<OverlayPointer> clipOverlays() {
  std::vector<OverlayPointer> overlays = coldOpenOverlays(ContentLanguage::english, "The one mistake that cost us a year", 2.5);
  const auto flash = overlays.back();
  overlays.pop_back();
  overlays.push_back(cardOverlay(TaglineCardStylePreset::titleCardWhite, ContentLanguage::english, "The one mistake that cost us a year"));
  overlays.push_back(cardOverlay(TaglineCardStylePreset::glassOutlined, ContentLanguage::japanese, "一年を無駄にした、たった一つの間違い"));
  overlays.push_back(captionOverlay(CaptionStylePreset::boldWord, ContentLanguage::english, "And that's when I realized it", 2.5, 4.0));
  overlays.push_back(captionOverlay(CaptionStylePreset::phraseBlock, ContentLanguage::japanese, "その時、気づいたんです", 2.6, 3.6));
  overlays.push_back(captionOverlay(CaptionStylePreset::karaokePerWord, ContentLanguage::korean, "그때 저는 깨달았어요", 0.2, 1.5));
  overlays.push_back(watermarkOverlay("@kelvara"));
  overlays.push_back(flash);
  return overlays;
}

Canvas compose(const std::vector<OverlayPointer>& overlays, std::int64_t frame, const Canvas& background) {
  Canvas out = background.clone();
  for (const auto& o : overlays) o->composite(frameTime(frame), out);
  return out;
}

// Frames over the ramps, the pop-in steps, word changes and the cut.
const std::vector<std::int64_t> kFrames{0, 1, 4, 7, 8, 9, 10, 20, 40, 64, 66, 70, 73, 75, 77, 78, 79, 80, 81, 84, 95, 119};

TEST(OverlayCaching, CachedPatchesEqualDrawingAfresh) {
  const auto overlays = clipOverlays();
  for (const auto& [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}}) {
    const Canvas background = backgroundFrame(w, h);
    std::vector<Canvas> reference;
    withReferenceDrawing([&] {
      for (const auto n : kFrames) reference.push_back(compose(overlays, n, background));
    });
    for (int pass = 0; pass < 2; ++pass)  // cold, then warm caches
      for (std::size_t i = 0; i < kFrames.size(); ++i)
      {
        const Canvas cached = compose(overlays, kFrames[i], background);
        EXPECT_TRUE(identical(cached, reference[i])) << w << "×" << h << " frame " << kFrames[i] << " pass " << pass << ": "
                                                     << differingPixels(cached, reference[i]) << " pixels differ";
      }
  }
  // Each overlay's image on its own, too (what render() gives the previews).
  for (std::size_t k = 0; k < overlays.size(); ++k)
    for (const auto n : {0, 9, 66, 75, 80}) {
      Canvas fresh(1, 1);
      withReferenceDrawing([&] { fresh = overlays[k]->render(frameTime(n), {1080, 1920}); });
      EXPECT_TRUE(identical(overlays[k]->render(frameTime(n), {1080, 1920}), fresh)) << "overlay " << k << " frame " << n;
    }
}

TEST(OverlayCaching, SeveralThreadsAtOnceGiveIdenticalFrames) {
  const Canvas background = backgroundFrame();
  std::vector<Canvas> expected;
  {
    const auto overlays = clipOverlays();
    for (std::int64_t n = 0; n < 90; n += 3) expected.push_back(compose(overlays, n, background));
  }
  // New overlays, so the workers race on cold caches.
  const auto overlays = clipOverlays();
  constexpr int kThreads = 4;
  std::vector<std::vector<Canvas>> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      std::vector<std::size_t> order(expected.size());
      for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
      std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(i)));
      std::vector<Canvas> mine;
      for (std::size_t k = 0; k < order.size(); ++k) mine.emplace_back(1, 1);
      for (const std::size_t k : order) mine[k] = compose(overlays, static_cast<std::int64_t>(3 * k), background);
      results[static_cast<std::size_t>(i)] = std::move(mine);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i)
    for (std::size_t k = 0; k < expected.size(); ++k)
      EXPECT_TRUE(identical(results[static_cast<std::size_t>(i)][k], expected[k])) << "thread " << i << " frame " << 3 * k;
}

TEST(OverlayCaching, DestroyedOverlaysLeaveNothingCached) {
  const std::size_t before = OverlayCache::shared().byteCount();
  {
    const auto overlays = clipOverlays();
    for (const auto n : kFrames) compose(overlays, n, backgroundFrame());
    EXPECT_GT(OverlayCache::shared().byteCount(), before + (1u << 20));
    EXPECT_LE(OverlayCache::shared().byteCount(), std::size_t{64} << 20);
  }
  EXPECT_EQ(OverlayCache::shared().byteCount(), before);
}

// The patch estimate is only an estimate: drawing that leaves it, or regions that overlap, still
// give the pixels of one full-frame image.
TEST(OverlayImage, TooTightOrOverlappingRegionsStillGiveTheFullFrameImage) {
  using namespace platform::graphics;
  const detail::DrawFunction draw = [](GraphicsContext& c) {
    c.setShadow(Shadow{0, -6, 12, Color::black(0.5)});
    c.fill(RoundedRect{Rect{100.5, 300.25, 400, 120}, 30}, Color{0.2, 0.6, 0.9, 0.7});
    c.clearShadow();
    c.fill(Rect{350, 380, 300, 200}, Color{1, 0.8, 0, 0.5});
  };
  Canvas full(kFrameWidth, kFrameHeight);
  {
    GraphicsContext c(full);
    draw(c);
  }
  const Canvas background = backgroundFrame();
  Canvas expected = background.clone();
  expected.compositeOver(full, 0, 0);
  const std::vector<std::vector<Rect>> estimates{
      {Rect{100, 300, 600, 300}},                       // too tight for the shadow
      {Rect{90, 280, 420, 160}, Rect{340, 370, 320, 220}},  // overlapping
      {Rect{0, 0, 1080, 1920}},
      {Rect{-50, -50, 1200, 2100}},                     // beyond the frame
  };
  for (std::size_t i = 0; i < estimates.size(); ++i) {
    const detail::OverlayImage image = detail::drawOverlayImage(kFrameWidth, kFrameHeight, estimates[i], draw);
    Canvas frame = background.clone();
    image.compositeOver(frame);
    EXPECT_TRUE(identical(frame, expected)) << "estimate " << i;
    EXPECT_EQ(image.patches.size(), 1u) << "estimate " << i;
    EXPECT_LT(image.byteCount(), std::size_t{800} * 500 * 4) << "estimate " << i;  // trimmed to the ink
  }
}

std::function<std::shared_ptr<const int>()> making(std::atomic<int>& calls, int value) {
  return [&calls, value] {
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<const int>(value);
  };
}
const auto kFourBytes = [](const int&) -> std::size_t { return 4; };

TEST(OverlayCacheUnit, ConcurrentCallersShareOneMaking) {
  OverlayCache cache(1024);
  std::atomic<int> calls{0};
  std::vector<std::thread> threads;
  std::atomic<int> sum{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] { sum += *cache.get<int>(OverlayCache::Key{1, 10, 10, {7}}, making(calls, 5), kFourBytes); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sum, 40);
  EXPECT_EQ(cache.byteCount(), 4u);
}

TEST(OverlayCacheUnit, FailuresAreNotCachedAndTheLeastRecentlyUsedGoesFirst) {
  OverlayCache cache(12);  // room for three values of 4 bytes
  std::atomic<int> calls{0};
  const OverlayCache::Key a{1, 1, 1, {1}}, b{1, 1, 1, {2}}, c{1, 1, 1, {3}}, d{2, 1, 1, {1}};
  EXPECT_THROW(cache.get<int>(a, [] () -> std::shared_ptr<const int> { throw std::runtime_error("no memory"); }, kFourBytes),
               std::runtime_error);
  EXPECT_EQ(cache.entryCount(), 0u);
  cache.get<int>(a, making(calls, 1), kFourBytes);
  cache.get<int>(b, making(calls, 2), kFourBytes);
  cache.get<int>(c, making(calls, 3), kFourBytes);
  cache.get<int>(a, making(calls, 1), kFourBytes);  // a is now the most recent
  EXPECT_EQ(calls, 3);
  cache.get<int>(d, making(calls, 4), kFourBytes);  // over budget: b goes
  EXPECT_EQ(cache.entryCount(), 3u);
  EXPECT_EQ(cache.byteCount(), 12u);
  cache.get<int>(b, making(calls, 2), kFourBytes);
  EXPECT_EQ(calls, 5);  // b was made again; c went this time
  cache.get<int>(a, making(calls, 1), kFourBytes);
  EXPECT_EQ(calls, 5);
  cache.evict(1);
  EXPECT_EQ(cache.entryCount(), 1u);  // only d, of owner 2
  EXPECT_EQ(cache.byteCount(), 4u);
}

}  // namespace
}  // namespace kelvara::render_test
