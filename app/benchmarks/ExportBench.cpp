// Exporting ten clip-sized files (30 to 57 MB, 435 MB in all) with the export view model against
// `cp` of the same files into a folder on the same disk, in paired rounds (the order alternates
// each round; everything is flushed with sync(2) before each side starts). The export makes every
// file durable (fsync, then the rename), which plain `cp` does not, so `cp` is timed twice: alone,
// and followed by `sync -f` of its folder (the same guarantee). Also the GUI thread's longest
// wait between two turns of its event loop while the export runs (a 5 ms timer), which must stay
// at a frame or two: the copies run on the workers. One measured run per side and round; not a
// Google Benchmark loop.
//
// Recorded 2026-12-27, release build, 15 hardware threads shared with other builds, ext4 on a
// virtual disk, the page cache warm with the sources (five rounds, medians):
//   export 0.80 s · cp 0.19 s · cp + sync 0.76 s → export speed 0.24× cp, 0.95× cp + sync;
//   GUI heartbeat's longest gap during an export: median 9.4 ms, worst round 11.2 ms.
// Plain cp leaves its 435 MB in the page cache and returns; the export returns only once every
// file is on the disk under its final name, so its honest peer is cp followed by a flush. The
// copies start the disk on each 16 MB chunk as they go (write-behind), which is what brings the
// per-file flushes level with one flush at the end (0.79× before).

#include <unistd.h>

#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PipelineKit/Storage/JobStore.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Date.h"
#include "app/Export/ExportViewModel.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/ContentRouter/ExportCandidates.h"
#include "app/benchmarks/BenchWindow.h"
#include "tests/support/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace kelvara;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

int fail(const std::string& why) {
  std::fprintf(stderr, "export_bench: %s\n", why.c_str());
  return 1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void writeClipSizedFile(const fs::path& path, std::size_t megabytes, std::mt19937_64& random) {
  std::vector<std::uint64_t> block((std::size_t{1} << 20) / sizeof(std::uint64_t));
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < megabytes; ++i) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
  }
}

bool sameSizes(const std::vector<fs::path>& sources, const fs::path& folder) {
  return std::all_of(sources.begin(), sources.end(), [&](const fs::path& s) {
    std::error_code error;
    return fs::file_size(folder / s.filename(), error) == fs::file_size(s);
  });
}

}  // namespace

int main(int argc, char** argv) {
  bench::WindowBenchEnvironment environment("export");
  QGuiApplication app(argc, argv);
  AppWorkers workers;
  const fs::path scratch = environment.scratch();

  auto database = platform::DatabaseQueue::open(scratch / "kelvara.sqlite");
  DatabaseManager::migrator().migrate(*database);
  auto artifacts = std::make_shared<const ArtifactStore>(scratch / "artifacts");
  auto jobStore = std::make_shared<JobStore>(database);
  LibraryVideo video;
  video.id = VideoID::random();
  video.title = "Export bench";
  video.filePath = (scratch / "source.mp4").string();
  database->write([&](platform::Database& db) {
    LibraryVideoRecord::make(video, *Date::fromTimeIntervalSinceReferenceDate(700000000)).insert(db);
  });

  std::mt19937_64 random(20261227);
  std::vector<fs::path> sources;
  for (int i = 0; i < 10; ++i) {
    const ClipID clip = ClipID::random();
    const fs::path path = artifacts->url(ArtifactStore::FileName::render(clip), video.id);
    fs::create_directories(path.parent_path());
    writeClipSizedFile(path, 30 + 3 * static_cast<std::size_t>(i), random);
    sources.push_back(path);
    CandidateRecord r;
    r.id = clip.uuidString();
    r.videoId = video.id.uuidString();
    r.startSeconds = 60.0 * i;
    r.endSeconds = r.startSeconds + 45;
    r.stage = "rendered";
    r.source = "llmEnhanced";
    r.qualityScore = 5 - i % 3;
    r.renderPath = path.string();
    r.createdAt = r.updatedAt = "2026-12-27T12:00:00Z";
    database->write([&](platform::Database& db) { r.insert(db); });
  }
  const std::vector<Candidate> candidates = loadExportCandidates(*jobStore, video.id, {});
  if (candidates.size() != 10) return fail("the clips were not stored");

  ServiceHandles services;
  services.database = database;
  services.jobStore = jobStore;
  services.artifactStore = artifacts;

  std::vector<double> exportTimes, cpTimes, cpSyncTimes, gaps;
  const int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    const fs::path exported = scratch / ("export-" + std::to_string(round));
    const fs::path copied = scratch / ("cp-" + std::to_string(round));
    const fs::path copiedSynced = scratch / ("cp-sync-" + std::to_string(round));
    for (const auto& f : {exported, copied, copiedSynced}) fs::create_directories(f);

    auto runExport = [&]() -> bool {
      ::sync();
      ExportViewModel vm;
      vm.setServices(services);
      vm.setCandidates(candidates);
      vm.setAutoThumbnail(false);
      vm.setDestination(exported);
      bool finished = false;
      QObject::connect(&vm, &ExportViewModel::runFinished, [&] { finished = true; });
      bench::Heartbeat heartbeat;
      heartbeat.start();
      const auto start = Clock::now();
      vm.startExport();
      if (!bench::waitFor([&] { return finished; }, 600)) return false;
      exportTimes.push_back(seconds(Clock::now() - start));
      heartbeat.stop();
      gaps.push_back(heartbeat.longestMs());
      return vm.failedExportCount() == 0 && vm.completedExports().size() == 10;
    };
    auto runCp = [&](const fs::path& folder, bool flush) -> bool {
      ::sync();
      std::vector<std::string> argv{"/usr/bin/cp"};
      for (const auto& s : sources) argv.push_back(s.string());
      argv.push_back(folder.string());
      const auto start = Clock::now();
      if (kelvara::testing::runProcess(argv).exitCode != 0) return false;
      if (flush && kelvara::testing::runProcess({"/usr/bin/sync", "-f", folder.string()}).exitCode != 0) return false;
      (flush ? cpSyncTimes : cpTimes).push_back(seconds(Clock::now() - start));
      return true;
    };
    const bool ok = round % 2 == 0 ? runExport() && runCp(copied, false) && runCp(copiedSynced, true)
                                   : runCp(copied, false) && runCp(copiedSynced, true) && runExport();
    if (!ok) return fail("round " + std::to_string(round) + " failed");
    if (!sameSizes(sources, exported) || !sameSizes(sources, copied)) return fail("the copies differ");
    std::printf("round %d: export %.3f s (longest GUI gap %.1f ms) · cp %.3f s · cp + sync %.3f s\n", round,
                exportTimes.back(), gaps.back(), cpTimes.back(), cpSyncTimes.back());
    for (const auto& f : {exported, copied, copiedSynced}) fs::remove_all(f);
  }
  const double e = median(exportTimes), c = median(cpTimes), cs = median(cpSyncTimes);
  std::printf("medians of %d rounds: export %.3f s · cp %.3f s · cp + sync %.3f s\n", rounds, e, c, cs);
  std::printf("export speed: %.2fx cp, %.2fx cp + sync; GUI heartbeat longest gap: median %.1f ms, worst %.1f ms\n",
              c / e, cs / e, median(gaps), *std::max_element(gaps.begin(), gaps.end()));
  return 0;
}
