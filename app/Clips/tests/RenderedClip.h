#pragma once
// The clip list's render of one moment (6 s of the talking head), made once per process with
// x264's fastest preset; empty when the fixture is missing. For the scenes that play a real render.

#include <filesystem>

#include "RenderEngine/RenderEngineService.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

inline std::filesystem::path renderedClip() {
  static const std::filesystem::path clip = []() -> std::filesystem::path {
    const auto source = fixturesDir() / "talking-head.mp4";
    if (!std::filesystem::exists(source)) return {};
    const auto out = makeTempDir("rendered-clip") / "render_clip.mp4";
    RenderEngineService::Options options;
    options.exportOptions.x264Preset = "ultrafast";
    RenderEngineService(options).renderClip(source, 2, 8, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                            RenderClipOptions{}, out);
    return out;
  }();
  return clip;
}

}  // namespace kelvara::testing

#define REQUIRE_RENDERED_CLIP(var)                                      \
  const std::filesystem::path var = ::kelvara::testing::renderedClip(); \
  if (var.empty()) GTEST_SKIP() << "fixture missing: talking-head.mp4 (run scripts/make-fixtures)"
