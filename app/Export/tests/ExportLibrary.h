#pragma once
// A library of rendered clips to export (ClipsLibrary: real MP4 files at the rows' render paths),
// with vertical stills made from a real picture, an export model over its real services, and a
// run that waits for the model's end of run. Tests only; GUI thread.

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/Export/ExportViewModel.h"
#include "app/Shell/ContentRouter/ExportCandidates.h"

namespace kelvara::testing {

inline std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Names in `folder` that are not listed in `expected` (stray partial copies and the like).
inline std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) out.push_back(entry.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

struct ExportLibrary : ClipsLibrary {
  std::vector<SeededClip> seeded;
  LibraryVideo video;

  explicit ExportLibrary(int clips) { video = addClipsVideo(clips, seeded); }

  ServiceHandles services() const {
    ServiceHandles s;
    s.database = database;
    s.jobStore = jobStore;
    s.artifactStore = artifacts;
    return s;
  }

  /// The clips as the router hands them over: best first.
  std::vector<Candidate> candidates() { return loadExportCandidates(*jobStore, video.id, {}); }

  std::filesystem::path renderOf(const ClipID& clip) const {
    return artifacts->url(ArtifactStore::FileName::render(clip), video.id);
  }
  std::filesystem::path stillOf(const ClipID& clip) const {
    return artifacts->url(ArtifactStore::FileName::vstill(clip), video.id);
  }
  /// A real JPEG still for the clip, as the render pass leaves one.
  void addStill(const ClipID& clip) {
    QImage picture(QString::fromStdString((fixturesDir() / "vision-talking-head.png").string()));
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.scaled(108, 192).save(QString::fromStdString(stillOf(clip).string()), "JPG"));
  }

  std::unique_ptr<ExportViewModel> model(const std::filesystem::path& destination) {
    auto vm = std::make_unique<ExportViewModel>();
    vm->setServices(services());
    vm->setCandidates(candidates());
    vm->setDestination(destination);
    return vm;
  }
};

/// Starts the model's export of its candidates and waits for the end of the run.
inline bool runExport(ExportViewModel& vm, int timeoutMs = 60000) {
  bool finished = false;
  const auto connection = QObject::connect(&vm, &ExportViewModel::runFinished, [&] { finished = true; });
  vm.startExport();
  const bool ok = QTest::qWaitFor([&] { return finished; }, timeoutMs);
  QObject::disconnect(connection);
  return ok;
}

inline std::string exportedName(const ClipID& clip) { return "render_" + clip.uuidString() + ".mp4"; }
inline std::string exportedStill(const ClipID& clip) { return "render_" + clip.uuidString() + ".jpg"; }

}  // namespace kelvara::testing
