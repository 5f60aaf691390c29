// What finding a frame's crop centre costs as a crop track grows: one lookup per output frame,
// over tracks of 10^3 to 10^6 keyframes (a track the Discover pass writes holds at most one per
// frame of a ten-minute clip, 18 001; the larger ones are what a damaged or hostile file within
// the reader's size bound could hold). The lookup is a binary search, so the cost per frame
// should grow with log n, not n.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Compositing/CropTransform.h"

namespace {

using kelvara::CropTransform;
using kelvara::platform::MediaTime;

void CentreOfEveryFrame(benchmark::State& state) {
  const auto count = state.range(0);
  std::vector<CropTransform::Keyframe> keyframes;
  keyframes.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) keyframes.push_back({MediaTime(i, 30), static_cast<double>(i % 100) / 100});
  const CropTransform transform(1080, 1920, 1920, 1080, CropTransform::defaultExtraScale, std::move(keyframes));
  std::int64_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(transform.centerX(MediaTime(frame, 30)));
    frame = (frame + 7919) % count;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CentreOfEveryFrame)->RangeMultiplier(10)->Range(1000, 1000000);

}  // namespace

BENCHMARK_MAIN();
