#pragma once
// One video analysed and rendered for real, for the clip list's and the clip editor's tests: the
// talking-head fixture through the real orchestrator and passes (scripted speech and cloud
// answers), rendered by the real engine (x264 ultrafast), in a real SQLite file. A suite makes
// `analysed` once (SetUpTestSuite) and each test works on its own copy of that library
// (Library), so what one test deletes or renders no other test sees.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PipelineKit/tests/OrchestratorRig.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Media/FrameSampler.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "app/Clips/CandidatesViewModel.h"
#include "tests/support/ImmutableEntry.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/qt/EventLoopWait.h"

namespace kelvara::testing {

namespace analysed_clips {
namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;

// The analysed video, made once for the suite: five-second spoken segments over the 17 s
// fixture, two clips (0–5 s and 10–15 s).
struct AnalysedVideo {
  ScopedEnv preset{"KELVARA_X264_PRESET", "ultrafast"};
  std::shared_ptr<RenderProviding> renderer = std::make_shared<RenderEngineAdapter>();
  std::unique_ptr<OrchestratorRig> rig;
  LibraryVideo video;

  AnalysedVideo() {
    rig = std::make_unique<OrchestratorRig>(renderer);
    {
      std::lock_guard lock(rig->mutex);
      rig->transcript.clear();
      for (int i = 0; i < 4; ++i) {
        rig->transcript.push_back(segment(5.0 * i, 5.0 * i + 5, "p" + std::to_string(i) + " alpha beta gamma"));
      }
    }
    rig->service->curate->onTrim = [](const std::vector<TrimInputClip>&) {
      return std::vector<CurateClip>{clipOnSegment("c0", 0, 50), clipOnSegment("c1", 2, 49)};
    };
    video = rig->addVideo("talking-head.mp4");
    auto events = rig->process(video, 2).collect();
    EXPECT_TRUE(std::holds_alternative<progress::Completed>(events.back())) << describe(events.back());
    rig->orchestrator->waitForIdle();
  }
};
inline AnalysedVideo* analysed = nullptr;

// One test's copy of the analysed library, and a view model over it.
struct Library {
  fs::path folder = makeTempDir("clips");
  std::shared_ptr<platform::DatabaseQueue> database;
  std::shared_ptr<const ArtifactStore> store;
  LibraryVideo video = analysed->video;
  ServiceHandles services;
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();

  Library() {
    fs::copy_file(analysed->rig->folder / "kelvara.sqlite", folder / "kelvara.sqlite");
    fs::copy(analysed->rig->artifacts.baseDirectory(), folder / "artifacts", fs::copy_options::recursive);
    database = platform::DatabaseQueue::open(folder / "kelvara.sqlite");
    const std::string from = analysed->rig->artifacts.baseDirectory().string();
    const std::string to = (folder / "artifacts").string();
    database->write([&](platform::Database& db) {
      db.execute("UPDATE candidates SET render_path = replace(render_path, ?, ?), thumbnail_path = replace(thumbnail_path, ?, ?)",
                 {from, to, from, to});
    });
    store = std::make_shared<const ArtifactStore>(folder / "artifacts");
    services.database = database;
    services.artifactStore = store;
    services.renderer = analysed->renderer;
    services.llmService = analysed->rig->service;
    vm->setServices(services);
    vm->setLibraryVideo(video);
  }

  fs::path file(const std::string& name) const { return store->url(name, video.id); }
  void load() {
    vm->load();
    ASSERT_TRUE(waitUntil([&] { return vm->loaded(); }, 30000));
    ASSERT_EQ(vm->candidates().size(), 2u);
  }
  QString id(std::size_t i) const { return QString::fromStdString(vm->candidates().at(i).id.uuidString()); }
  ClipID clip(std::size_t i) const { return vm->candidates().at(i).id; }
  bool stillsPointed() const {
    return std::all_of(vm->candidates().begin(), vm->candidates().end(), [&](const Candidate& c) {
      return c.thumbnailPath == file(FileName::vstill(c.id)).string();
    });
  }
  std::optional<std::string> framingColumn(const ClipID& clip) {
    return database->read([&](platform::Database& db) {
      return db.fetchValue<std::string>("SELECT framing_issue FROM candidates WHERE id = ?", {clip.uuidString()});
    });
  }
  std::vector<ClipID> rowIds() {
    const auto texts = database->read([&](platform::Database& db) {
      std::vector<std::string> out;
      for (const auto& row : db.fetchAll("SELECT id FROM candidates WHERE video_id = ? ORDER BY start_seconds",
                                         {video.id.uuidString()})) {
        out.push_back(row.get<std::string>(std::size_t{0}));
      }
      return out;
    });
    std::vector<ClipID> out;
    for (const auto& t : texts) out.push_back(*ClipID::parse(t));
    return out;
  }
  std::int64_t rows() {
    return database->read([&](platform::Database& db) {
      return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM candidates WHERE video_id = ?", {video.id.uuidString()})
          .value_or(-1);
    });
  }
  std::set<std::string> files() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(store->directory(video.id))) out.insert(e.path().filename().string());
    return out;
  }
  platform::Json editsDocument() const {
    return platform::json::parse(platform::files::readFile(file(FileName::clipEdits)));
  }
};

// The mean absolute difference of two frames' colour channels over rows [top, bottom).
inline double bandDifference(const platform::VideoFrame& a, const platform::VideoFrame& b, int top, int bottom) {
  double sum = 0;
  std::int64_t n = 0;
  for (int y = top; y < bottom; y += 2) {
    for (int x = 0; x < a.width; x += 2) {
      for (int c = 0; c < 3; ++c) sum += std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c]));
      n += 3;
    }
  }
  return n ? sum / double(n) : 0;
}

inline platform::VideoFrame frameAt(const fs::path& file, double seconds) {
  platform::FrameSampler sampler(file);
  auto frame = sampler.frameAt(platform::MediaTime::fromSeconds(seconds, 600), platform::MediaTime::fromSeconds(0.1, 600));
  EXPECT_TRUE(frame.has_value()) << file << " at " << seconds;
  return frame.value_or(platform::VideoFrame{});
}

// A folder nothing can be written into, for as long as it lives: immutable for root (whom
// permissions do not stop), read-only for anyone else. Whether it could be made so.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
    if (::geteuid() == 0) {
      immutable_.emplace(folder_);
      ok_ = immutable_->ok();
    } else {
      std::error_code error;
      fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, error);
      ok_ = !error;
    }
  }
  ~UnwritableFolder() {
    if (!ok_ || immutable_) return;
    std::error_code error;
    fs::permissions(folder_, fs::perms::owner_all, error);
  }
  bool ok() const { return ok_; }

 private:
  fs::path folder_;
  std::optional<ImmutableEntry> immutable_;
  bool ok_ = false;
};

}  // namespace analysed_clips

using analysed_clips::AnalysedVideo;
using analysed_clips::Library;
using analysed_clips::UnwritableFolder;
using analysed_clips::bandDifference;
using analysed_clips::frameAt;

/// Makes the suite's analysed video once; false (and a test should skip) without the fixture.
inline bool makeAnalysedVideo() {
  if (analysed_clips::analysed) return true;
  if (!std::filesystem::exists(fixturesDir() / "talking-head.mp4")) return false;
  analysed_clips::analysed = new AnalysedVideo();
  return true;
}
inline void dropAnalysedVideo() {
  delete analysed_clips::analysed;
  analysed_clips::analysed = nullptr;
}

}  // namespace kelvara::testing
