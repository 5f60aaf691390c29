// The export session's guarantees on real renders: an output replaced only by a complete file,
// cancellation from another thread and from the calling task, progress and its log lines.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "RenderEngine/Assembly/ClipAssembler.h"
#include "RenderEngine/Assembly/CompositionBuilder.h"
#include "RenderEngine/Export/ExportError.h"
#include "RenderEngine/Export/ExportSession.h"
#include "RenderEngine/Export/internal/CompositionWriter.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Timeline/TemplateCompiler.h"
#include "RenderEngine/tests/RenderTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::MediaTime;
using platform::MediaTimeRange;

std::filesystem::path counterSource() {
  render_test::SourceSpec spec;
  spec.seconds = 4;
  return render_test::source("counter4", spec);
}

// A composition of source 0–duration s with the given overlays, ready to export.
CompositionBuilder::CompositionResult composition(double duration, std::vector<OverlayTimelineEntry> entries = {}) {
  const auto assembly = ClipAssembler().assemble(counterSource(), {MediaTime(0, 600), MediaTime::fromSeconds(duration, 600)},
                                                 std::nullopt, std::nullopt);
  auto instructions = TemplateCompiler().compile(OverlayTimeline{std::move(entries)},
                                                 RenderEngineService::defaultCropTransform(assembly), std::nullopt,
                                                 assembly.videoTrackID, {MediaTime(0, 600), assembly.duration},
                                                 MediaTime(0, 600), MediaTime(0, 600));
  return CompositionBuilder().build(assembly, std::move(instructions), 30, 1080, 1920);
}

TEST(ExportSession, ProgressAndLogsOfAnExport) {
  platform::LogCapture logs;
  ExportSession session;
  EXPECT_EQ(session.progress(), 0.0f);
  session.cancel();  // nothing running: only the log line
  EXPECT_TRUE(logs.contains("ExportSession: export cancelled"));

  std::atomic<float> seen{0};
  auto hook = std::make_shared<render_test::HookOverlay>([&](MediaTime t) {
    if (t == MediaTime(45, 30)) seen = session.progress();
  });
  const auto c = composition(2, {{hook, MediaTime(0, 600), MediaTime(1200, 600)}});
  const auto out = kelvara::testing::makeTempDir("export") / "clip.mp4";
  session.exportAsset(c.composition, c.videoComposition, std::nullopt, out, ExportSession::presetHighestQuality,
                      ExportSession::FileType::mpeg4);
  EXPECT_EQ(session.progress(), 0.0f);
  EXPECT_GT(seen.load(), 0.2f);  // frames already written when frame 45 was composed
  EXPECT_LT(seen.load(), 0.9f);
  EXPECT_TRUE(logs.contains("ExportSession: starting export to clip.mp4, preset=HighestQuality"));
  const auto kb = std::filesystem::file_size(out) / 1024;
  EXPECT_TRUE(logs.contains("ExportSession: export completed, size=" + std::to_string(kb) + "KB"));
}

TEST(ExportSession, AnExistingOutputIsReplacedOnlyByACompleteFile) {
  const auto dir = kelvara::testing::makeTempDir("export");
  const auto out = dir / "clip.mp4";
  platform::files::writeFileAtomically(out, "the previous clip");
  const auto c = composition(1);
  ExportSession session;
  // No session for an unknown preset: nothing is written and the old file stays.
  try {
    session.exportAsset(c.composition, c.videoComposition, std::nullopt, out, "Passthrough", ExportSession::FileType::mpeg4);
    ADD_FAILURE() << "exported";
  } catch (const ExportError& e) {
    EXPECT_EQ(e.kind(), ExportError::Kind::sessionCreationFailed);
  }
  EXPECT_EQ(platform::files::readFile(out), "the previous clip");

  // Cancelled from another thread part-way: the old file stays, nothing partial is left.
  auto hook = std::make_shared<render_test::HookOverlay>([&](MediaTime t) {
    if (t == MediaTime(10, 30)) std::thread([&] { session.cancel(); }).join();
  });
  const auto cancelled = composition(2, {{hook, MediaTime(0, 600), MediaTime(1200, 600)}});
  EXPECT_THROW(session.exportAsset(cancelled.composition, cancelled.videoComposition, std::nullopt, out,
                                   ExportSession::presetHighestQuality, ExportSession::FileType::mpeg4),
               CancellationError);
  EXPECT_EQ(platform::files::readFile(out), "the previous clip");
  EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"clip.mp4"});
  EXPECT_EQ(session.progress(), 0.0f);

  // A complete export replaces it.
  session.exportAsset(c.composition, c.videoComposition, std::nullopt, out, ExportSession::presetHighestQuality,
                      ExportSession::FileType::mpeg4);
  EXPECT_EQ(render_test::readFileFacts(out).video.packets, 30);
  EXPECT_EQ(render_test::folderEntries(dir), std::vector<std::string>{"clip.mp4"});
}

TEST(ExportSession, CancellingTheRenderingTaskStopsTheRenderAndCleansUp) {
  const auto dir = kelvara::testing::makeTempDir("export");
  const auto out = dir / "clip.mp4";
  platform::Task<void>* self = nullptr;
  std::atomic<bool> ready{false};
  auto hook = std::make_shared<render_test::HookOverlay>([&](MediaTime t) {
    if (t == MediaTime(15, 30)) {
      while (!ready) std::this_thread::yield();
      self->cancel();
    }
  });
  RenderEngineService::Options options;
  options.overlayEntries = [hook](auto&&...) {
    return std::vector<OverlayTimelineEntry>{{hook, MediaTime(0, 600), MediaTime(1800, 600)}};
  };
  platform::Task<void> task([&] {
    RenderEngineService(options).renderClip(counterSource(), 0, 3, {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                            RenderClipOptions{}, out);
  });
  self = &task;
  ready = true;
  bool cancelled = false;
  try {
    task.value();
  } catch (const CancellationError&) {
    cancelled = true;
  }
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(render_test::folderEntries(dir).empty());
  for (const auto& name : render_test::folderEntries(platform::files::temporaryDirectory()))
    EXPECT_NE(name.rfind("kelvara-normalized-", 0), 0u) << name;
}

TEST(ExportSession, FramesAreEveryMultipleOfTheFrameDurationBeforeTheEnd) {
  struct Case {
    MediaTime duration;
    std::int64_t frames;
  } cases[] = {{MediaTime(19500, 600), 975}, {MediaTime(600, 600), 30}, {MediaTime(601, 600), 31},
               {MediaTime(1, 600), 1},       {MediaTime(0, 600), 0},     {MediaTime(1000, 30000), 1}, {MediaTime(1001, 30000), 2}};
  for (const auto& c : cases)
    EXPECT_EQ(render_engine::outputFrameCount(c.duration, MediaTime(1, 30)), c.frames) << c.duration.description();
}

}  // namespace
}  // namespace kelvara
