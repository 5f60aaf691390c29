// The library model over a real SQLite file and real artifact folders: the list and its search,
// the list following rows other writers add, the active analysis from pipeline_jobs, the
// clean-ups with their order of failures, the render lock and symbolic links, the cascade
// delete and its refusal while the video is analysed, and the rendered-clip count.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QThread>

#include <filesystem>
#include <latch>
#include <thread>

#include "PipelineKit/Storage/JobRunLock.h"
#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Log/Log.h"
#include "app/Foundation/AppServices.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/tests/LibraryServices.h"
#include "tests/support/ScratchLibrary.h"
#include "tests/support/qt/EventLoopWait.h"

Q_IMPORT_QML_PLUGIN(Kelvara_LibraryPlugin)

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;

class LibraryModel : public ::testing::Test {
 protected:
  void attach() {
    model.setServices(libraryServices(lib));
    bool loaded = false;
    model.loadProjects([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
  }
  std::exception_ptr clear(const LibraryVideo& v, bool cancel = false) {
    std::exception_ptr result;
    bool done = false;
    auto finish = [&](std::exception_ptr e) {
      result = e;
      done = true;
    };
    if (cancel) model.cancelAnalysis(v, finish);
    else model.resetForReanalysis(v, finish);
    EXPECT_FALSE(done) << "the result is never delivered inside the call";
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  }
  std::exception_ptr remove(const LibraryVideo& v) {
    std::exception_ptr result;
    bool done = false;
    model.deleteVideo(v, [&](std::exception_ptr e) {
      result = e;
      done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return result;
  }
  std::vector<std::string> titles(const std::vector<LibraryVideo>& videos) {
    std::vector<std::string> out;
    for (const auto& v : videos) out.push_back(v.title);
    return out;
  }
  // A video with everything an analysis leaves behind.
  LibraryVideo analysedVideo(const std::string& title) {
    LibraryVideo v = lib.addVideo(title);
    lib.addJob(v, JobStatus::completed);
    lib.addCandidate(v, 80, 10);
    lib.addFeedback(v);
    lib.addArtifact(v, "video_thumb.jpg", "poster");
    lib.addArtifact(v, "pass1_metadata.json");
    lib.addArtifact(v, "render_settings.json");
    return v;
  }

  ScratchLibrary lib;
  LibraryViewModel model;
};

TEST_F(LibraryModel, ListsNewestImportFirstAndSearchesTitlesIgnoringCase) {
  lib.addVideo("Keynote on Ürban Design", 700000100);
  lib.addVideo("podcast episode 12", 700000300);
  lib.addVideo("Panel: the URBAN future", 700000200);
  attach();
  EXPECT_EQ(titles(model.projects()),
            (std::vector<std::string>{"podcast episode 12", "Panel: the URBAN future", "Keynote on Ürban Design"}));

  struct Case {
    QString search;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"", {"podcast episode 12", "Panel: the URBAN future", "Keynote on Ürban Design"}},
      {"urban", {"Panel: the URBAN future"}},
      {"ÜRBAN", {"Keynote on Ürban Design"}},
      {"EPISODE", {"podcast episode 12"}},
      {"nothing like it", {}},
  };
  for (const auto& c : cases) {
    model.setSearchText(c.search);
    EXPECT_EQ(titles(model.filteredProjects()), c.expected) << c.search.toStdString();
    EXPECT_EQ(model.filteredProjectList().size(), static_cast<qsizetype>(c.expected.size()));
  }

  // A keystroke that shows the same rows tells no one; one that changes them does, once; a new
  // row is filtered by the search as it stands.
  model.setSearchText("p");
  QSignalSpy changes(&model, &LibraryViewModel::projectsChanged);
  model.setSearchText("pa");
  EXPECT_EQ(changes.count(), 1);
  model.setSearchText("pan");
  EXPECT_EQ(changes.count(), 1) << "still only the panel";
  lib.addVideo("Pancake stream", 700000400);
  ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 4; }));
  EXPECT_EQ(titles(model.filteredProjects()), (std::vector<std::string>{"Pancake stream", "Panel: the URBAN future"}));
}

TEST_F(LibraryModel, AFailedReloadLogsAndKeepsTheList) {
  lib.addVideo("talk");
  attach();
  ASSERT_EQ(model.projects().size(), 1u);
  lib.database->writeWithoutTransaction([](platform::Database& db) {
    db.execute("PRAGMA foreign_keys = OFF; ALTER TABLE library_videos RENAME TO library_videos_gone");
  });
  platform::LogCapture logs;
  bool done = false;
  model.loadProjects([&] { done = true; });
  ASSERT_TRUE(waitUntil([&] { return done; }));
  EXPECT_TRUE(logs.contains("Failed to load projects: ")) << "logged";
  EXPECT_EQ(titles(model.projects()), std::vector<std::string>{"talk"});
}

TEST_F(LibraryModel, ARowAnotherWriterAddsReachesTheListWithoutAReload) {
  lib.addVideo("first", 700000100);
  attach();
  ImportedVideo imported;
  imported.id = VideoID::random();
  imported.metadata.duration = 30;
  LibraryStore(lib.database).insertImportedVideo(lib.folder / "second.mp4", lib.folder / "second.mp4", imported, false);
  ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 2; }));
  EXPECT_EQ(model.projects().front().id, imported.id) << "the newest import comes first";

  LibraryStore(lib.database).deleteVideo(imported.id);
  ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 1; }));

  // A connection of its own to the file, as the command-line tool has.
  ImportedVideo elsewhere;
  elsewhere.id = VideoID::random();
  elsewhere.metadata.duration = 12;
  LibraryStore(platform::DatabaseQueue::open(lib.folder / "kelvara.sqlite"))
      .insertImportedVideo(lib.folder / "third.mp4", lib.folder / "third.mp4", elsewhere, false);
  ASSERT_TRUE(waitUntil([&] { return model.projects().size() == 2; }));
  EXPECT_EQ(model.projects().front().id, elsewhere.id);
}

TEST_F(LibraryModel, IdsReachQmlAsUpperCaseTextAndTheActiveAnalysisFollowsTheJobs) {
  const LibraryVideo a = lib.addVideo("a");
  attach();
  model.setSelectedProjectText(QString::fromStdString(a.id.uuidString()).toLower());
  EXPECT_EQ(model.selectedProjectText().toStdString(), a.id.uuidString());
  EXPECT_EQ(model.lastImportedVideoIdText(), QString());
  EXPECT_EQ(model.activeProcessingVideoIdText(), QString());

  const PipelineJob job = lib.addJob(a, JobStatus::running);
  ASSERT_TRUE(waitUntil([&] { return model.activeProcessingVideoId() == a.id; }));
  EXPECT_EQ(model.activeProcessingVideoIdText().toStdString(), a.id.uuidString());
  lib.jobStore->updateJob(job.id, JobStatus::pausing);
  lib.jobStore->updateJob(job.id, JobStatus::paused);
  ASSERT_TRUE(waitUntil([&] { return !model.activeProcessingVideoId(); })) << "a paused run is not active";
}

TEST_F(LibraryModel, ResetDeletesTheVideosRowsAndAnalysisFilesButKeepsThePosterAndOtherVideos) {
  const LibraryVideo v = analysedVideo("talk");
  const LibraryVideo other = analysedVideo("other");
  lib.addArtifact(v, "captions_nested/inner.json");
  attach();
  platform::LogCapture logs;

  EXPECT_EQ(clear(v), nullptr);

  for (const char* table : {"candidates", "pipeline_jobs", "feedback"}) {
    EXPECT_EQ(lib.rowCount(table, v), 0) << table;
    EXPECT_EQ(lib.rowCount(table, other), 1) << table << " of another video";
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(lib.artifacts->directory(v.id))) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"video_thumb.jpg"});
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(other.id) / "pass1_metadata.json"));
  EXPECT_TRUE(logs.contains("Reset video for re-analysis: " + v.id.uuidString()));
}

TEST_F(LibraryModel, CancelCleansUpTheSameWayAndSaysSo) {
  const LibraryVideo v = analysedVideo("talk");
  attach();
  platform::LogCapture logs;
  EXPECT_EQ(clear(v, true), nullptr);
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 0);
  EXPECT_FALSE(fs::exists(lib.artifacts->directory(v.id) / "pass1_metadata.json"));
  EXPECT_TRUE(logs.contains("Cancelled analysis for video: " + v.id.uuidString()));
}

TEST_F(LibraryModel, AResetNeverReachesOutsideTheArtifactFolder) {
  const LibraryVideo v = analysedVideo("talk");
  const fs::path outside = makeTempDir("outside");
  ScratchLibrary::writeFile(outside / "precious.mp4", "keep me");
  fs::create_symlink(outside / "precious.mp4", lib.artifacts->directory(v.id) / "render_link.mp4");
  fs::create_directory_symlink(outside, lib.artifacts->directory(v.id) / "crop_tracks");
  attach();

  EXPECT_EQ(clear(v), nullptr);
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib.artifacts->directory(v.id) / "render_link.mp4"))) << "the link goes";
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib.artifacts->directory(v.id) / "crop_tracks")));
  EXPECT_TRUE(fs::exists(outside / "precious.mp4")) << "what it pointed to stays";

  // A video folder that is itself a link to elsewhere is refused, and nothing is deleted.
  const LibraryVideo linked = lib.addVideo("linked");
  lib.addJob(linked, JobStatus::completed);
  fs::create_directories(lib.artifacts->baseDirectory());
  fs::create_directory_symlink(outside, lib.artifacts->directory(linked.id));
  EXPECT_NE(clear(linked), nullptr);
  EXPECT_TRUE(fs::exists(outside / "precious.mp4"));
  EXPECT_EQ(lib.rowCount("pipeline_jobs", linked), 1);
}

TEST_F(LibraryModel, AResetWhileTheVideoRendersFailsClearlyAndChangesNothing) {
  const LibraryVideo v = analysedVideo("talk");
  attach();
  std::latch locked(1);
  std::latch release(1);
  std::thread renderer([&] {
    VideoRenderLock lock(*lib.artifacts, v.id);
    locked.count_down();
    release.wait();
  });
  locked.wait();

  const std::exception_ptr error = clear(v);
  release.count_down();
  renderer.join();

  ASSERT_NE(error, nullptr);
  EXPECT_NE(platform::localizedDescription(error).find("being rendered"), std::string::npos)
      << platform::localizedDescription(error);
  EXPECT_EQ(lib.rowCount("candidates", v), 1);
  EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 1);
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(v.id) / "pass1_metadata.json"));

  EXPECT_EQ(clear(v), nullptr) << "once the render is over the reset goes through";
}

TEST_F(LibraryModel, AFailedWriteIsReportedBeforeAnyFileIsTouched) {
  const LibraryVideo v = analysedVideo("talk");
  lib.database->write([](platform::Database& db) {
    db.execute("CREATE TRIGGER keep_feedback BEFORE DELETE ON feedback BEGIN SELECT RAISE(ABORT, 'feedback is kept'); END");
  });
  attach();

  EXPECT_NE(clear(v), nullptr);
  EXPECT_EQ(lib.rowCount("candidates", v), 1) << "the write is one transaction";
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(v.id) / "pass1_metadata.json"));
}

TEST_F(LibraryModel, DeleteRemovesTheVideosRowsAndItsWholeFolderAndReloads) {
  const LibraryVideo v = analysedVideo("talk");
  const LibraryVideo other = analysedVideo("other");
  const LibraryVideo bare = lib.addVideo("never analysed");
  attach();
  ASSERT_EQ(model.projects().size(), 3u);
  platform::LogCapture logs;

  EXPECT_EQ(remove(v), nullptr);
  for (const char* table : {"candidates", "pipeline_jobs", "feedback"}) {
    EXPECT_EQ(lib.rowCount(table, v), 0) << table;
    EXPECT_EQ(lib.rowCount(table, other), 1) << table << " of another video";
  }
  EXPECT_FALSE(fs::exists(lib.artifacts->directory(v.id))) << "the poster goes too";
  EXPECT_TRUE(fs::exists(lib.artifacts->directory(other.id) / "video_thumb.jpg"));
  EXPECT_EQ(titles(model.projects()), (std::vector<std::string>{"never analysed", "other"}));
  EXPECT_TRUE(logs.contains("Cascade deleted video: " + v.id.uuidString()));

  EXPECT_EQ(remove(bare), nullptr) << "a video without a folder";
  EXPECT_TRUE(logs.contains("Cascade deleted video: " + bare.id.uuidString()));
  EXPECT_EQ(titles(model.projects()), std::vector<std::string>{"other"});
}

TEST_F(LibraryModel, DeleteIsRefusedWhileTheVideoIsAnalysedAndChangesNothing) {
  struct Case {
    const char* name;
    JobStatus status;
    bool liveRun;
  };
  const std::vector<Case> cases{
      {"a running job", JobStatus::running, false},
      {"a pausing job", JobStatus::pausing, false},
      {"a live run that has not recorded its job yet", JobStatus::pending, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryVideo v = lib.addVideo(c.name);
    lib.addJob(v, c.status);
    lib.addCandidate(v, 80, 10);
    attach();
    std::optional<JobRunLock> run;
    if (c.liveRun) {
      run.emplace(*lib.artifacts, v.id);
      ASSERT_TRUE(run->owns());
    }
    platform::LogCapture logs;
    const std::exception_ptr error = remove(v);
    ASSERT_NE(error, nullptr);
    EXPECT_NE(platform::localizedDescription(error).find("analysis is running"), std::string::npos);
    EXPECT_TRUE(logs.contains("Failed to delete video " + v.id.uuidString() + ": "));
    EXPECT_EQ(lib.rowCount("pipeline_jobs", v), 1);
    EXPECT_EQ(lib.rowCount("candidates", v), 1);
    EXPECT_TRUE(fs::exists(lib.artifacts->directory(v.id)));
    bool listed = false;
    for (const auto& p : model.projects()) listed = listed || p.id == v.id;
    EXPECT_TRUE(listed);
  }
}

TEST_F(LibraryModel, RenderedClipCountIsNoneForZeroAndForAFailedRead) {
  const LibraryVideo none = lib.addVideo("none");
  lib.addCandidate(none, 50, 0, false);
  const LibraryVideo two = lib.addVideo("two");
  lib.addCandidate(two, 50, 0);
  lib.addCandidate(two, 40, 30);
  lib.addCandidate(two, 30, 60, false);
  attach();

  auto count = [&](const VideoID& id) {
    std::optional<std::optional<std::int64_t>> got;
    model.renderedClipCount(id, [&](std::optional<std::int64_t> n) { got = n; });
    EXPECT_TRUE(waitUntil([&] { return got.has_value(); }));
    return got.value_or(std::nullopt);
  };
  EXPECT_EQ(count(two.id), 2);
  EXPECT_EQ(count(none.id), std::nullopt);

  lib.database->writeWithoutTransaction([](platform::Database& db) {
    db.execute("ALTER TABLE candidates RENAME TO candidates_gone");
  });
  platform::LogCapture logs;
  EXPECT_EQ(count(two.id), std::nullopt);
  EXPECT_TRUE(logs.contains("Failed to derive restyle config for " + two.id.uuidString() + ": "));
}

}  // namespace
}  // namespace kelvara::testing

namespace kelvara::testing {
namespace {

// A model QML declares without services takes them from its engine's AppServices, also when
// they become ready only after it was made (the container is built behind the first frame).
TEST(LibraryModelFromQml, TakesItsServicesFromTheEngineOnceReady) {
  ScratchLibrary lib;
  lib.addVideo("Keynote", 700000100);
  const ServiceHandles services = libraryServices(lib);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData("import Kelvara.Library\nLibraryViewModel {}", QUrl());
  std::unique_ptr<QObject> made(component.create());
  ASSERT_TRUE(made) << component.errorString().toStdString();
  auto* model = qobject_cast<LibraryViewModel*>(made.get());
  ASSERT_NE(model, nullptr);
  spin(50);
  EXPECT_FALSE(model->services().database) << "nothing before the services are ready";

  AppServices& registry = AppServices::of(engine);
  registry.provide(services);
  registry.markReady();
  EXPECT_EQ(model->services().database, lib.database);
  ASSERT_TRUE(waitUntil([&] { return model->projects().size() == 1; }));

  // A model made once they are ready has them at once.
  std::unique_ptr<QObject> later(component.create());
  EXPECT_EQ(qobject_cast<LibraryViewModel*>(later.get())->services().database, lib.database);
}

}  // namespace
}  // namespace kelvara::testing
