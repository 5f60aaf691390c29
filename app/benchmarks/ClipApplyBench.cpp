// Applying one edited 60 s clip from the clip list against `kelvara-tool rerender` of the same
// clip with the same edit, in one run: the 60 s talking-head fixture analysed by the real passes
// (scripted speech and cloud answers, one clip over the whole minute) and rendered by the real
// engine, then
//   apply:  CandidatesViewModel::applyAndRerender on the GUI thread → the clip's new still
//           ("vstill_<clip>.jpg" replaced) and → the model idle again (framing verdict written,
//           "clip_edits.json" saved);
//   tool:   the kelvara-tool process, start to exit, rendering the clip again with the same edit.
// Both read the same library (the XDG data folder of the run). One measured run of each; not a
// Google Benchmark loop. The x264 preset is the application's unless KELVARA_X264_PRESET says.
//
// Recorded 2026-12-27, 15 hardware threads shared with other builds (load 4–10), the default x264
// preset (medium), a 60.0 s clip rendered 1080 × 1920 at 30 fps:
//   release build, two runs: apply → new still 15.45 s / 15.30 s, apply → idle 15.45 s / 15.31 s
//                            (the verdict write and the save take milliseconds after the still);
//                            kelvara-tool rerender 16.52 s / 15.81 s (its extra ~0.5–1 s is the
//                            process start and the container);
//   debug build (ASan):      apply → new still 17.65 s, idle 17.65 s; kelvara-tool 19.52 s.
// The render dominates both; the clip list adds nothing measurable on top of the service.

#include <QGuiApplication>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PipelineKit/tests/OrchestratorRig.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/benchmarks/BenchWindow.h"
#include "tests/support/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kelvara;
using FileName = ArtifactStore::FileName;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int fail(const std::string& why) {
  std::fprintf(stderr, "clip_apply_bench: %s\n", why.c_str());
  return 1;
}

fs::file_time_type stamp(const fs::path& p) {
  std::error_code error;
  return fs::last_write_time(p, error);
}

}  // namespace

int main(int argc, char** argv) {
  bench::WindowBenchEnvironment environment("apply");
  // The rig makes its folders below the working folder when no test runner gave it one.
  fs::current_path(environment.scratch());
  ::setenv("KELVARA_CLOUD_BASE_URL", "http://127.0.0.1:9/", 1);
  ::setenv("KELVARA_FIXTURES_DIR", KELVARA_BENCH_FIXTURES_DIR, 0);
  const fs::path source = fs::path(std::getenv("KELVARA_FIXTURES_DIR")) / "bench-talking-head-60s.mp4";
  if (!fs::exists(source)) return fail("fixture missing: " + source.string());

  int result = 0;
  {
    QGuiApplication app(argc, argv);
    AppWorkers workers;

    // The analysis, in a rig of its own, then copied to where the application and the tool look.
    auto renderer = std::make_shared<RenderEngineAdapter>();
    auto rig = std::make_unique<kelvara::testing::OrchestratorRig>(renderer);
    {
      std::lock_guard lock(rig->mutex);
      rig->transcript.clear();
      for (int i = 0; i < 6; ++i) {
        rig->transcript.push_back(kelvara::testing::segment(10.0 * i, 10.0 * i + 10, "p" + std::to_string(i) + " alpha beta" + std::to_string(i)));
      }
    }
    rig->service->curate->onTrim = [](const std::vector<TrimInputClip>&) {
      return std::vector<CurateClip>{CurateClip{"c0", 0, 5, "p0", "beta5", 50, IntegrityRisk::low, {}, "topic"}};
    };
    const LibraryVideo video = rig->addVideo("bench-talking-head-60s.mp4");
    const auto events = rig->process(video, 1).collect();
    rig->orchestrator->waitForIdle();
    if (!std::holds_alternative<progress::Completed>(events.back())) return fail("the analysis did not complete");

    const fs::path database = DatabaseManager::databasePath();
    const ArtifactStore store;
    fs::create_directories(database.parent_path());
    fs::copy_file(rig->folder / "kelvara.sqlite", database, fs::copy_options::overwrite_existing);
    fs::create_directories(store.baseDirectory());
    fs::copy(rig->artifacts.directory(video.id), store.directory(video.id), fs::copy_options::recursive);
    auto queue = platform::DatabaseQueue::open(database);
    const std::string from = rig->artifacts.baseDirectory().string();
    const std::string to = store.baseDirectory().string();
    queue->write([&](platform::Database& db) {
      db.execute("UPDATE candidates SET render_path = replace(render_path, ?, ?), thumbnail_path = replace(thumbnail_path, ?, ?)",
                 {from, to, from, to});
    });

    ServiceHandles services;
    services.database = queue;
    services.artifactStore = std::make_shared<const ArtifactStore>(store);
    services.renderer = renderer;
    services.llmService = rig->service;
    CandidatesViewModel vm;
    vm.setServices(services);
    vm.setLibraryVideo(video);
    vm.load();
    if (!bench::waitFor([&] { return vm.loaded(); }, 60) || vm.candidates().size() != 1) return fail("the clip list did not load");
    const Candidate clip = vm.candidates().front();
    const QString id = QString::fromStdString(clip.id.uuidString());
    const fs::path still = store.url(FileName::vstill(clip.id), video.id);
    const fs::path render = store.url(FileName::render(clip.id), video.id);

    // The same edit both ways: the clip's own wording and caption style.
    vm.setTaglineText(id, QStringLiteral("Bench words"));
    vm.setCaptionStyle(id, QStringLiteral("karaokePerWord"));
    const auto stillBefore = stamp(still);
    const auto start = Clock::now();
    vm.applyAndRerender(id);
    std::optional<Clock::time_point> newStill;
    if (!bench::waitFor(
            [&] {
              if (!newStill && stamp(still) != stillBefore) newStill = Clock::now();
              return !vm.isRendering(id);
            },
            1800)) {
      return fail("the apply did not finish");
    }
    const auto idle = Clock::now();
    if (!vm.renderError(id).isEmpty()) return fail("the apply failed: " + vm.renderError(id).toStdString());

    const auto toolStart = Clock::now();
    const auto tool = kelvara::testing::runProcess({KELVARA_TOOL_PATH, "rerender", video.id.uuidString(), clip.id.uuidString(),
                                           "--tagline", "Bench words", "--style", "karaokePerWord"});
    const auto toolEnd = Clock::now();
    if (tool.exitCode != 0) return fail("kelvara-tool rerender failed: " + tool.err);

    std::printf("clip of %.1f s, rendered 1080 x 1920 at 30 fps\n", clip.duration());
    std::printf("apply -> new still:   %7.2f s\n", newStill ? seconds(*newStill - start) : -1.0);
    std::printf("apply -> idle:        %7.2f s\n", seconds(idle - start));
    std::printf("kelvara-tool rerender: %6.2f s (process start to exit)\n", seconds(toolEnd - toolStart));
    std::printf("render file: %s\n", fs::is_regular_file(render) ? "present" : "MISSING");
    rig.reset();
  }
  return result;
}
