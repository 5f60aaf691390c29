// The storage model over a real data folder and a real SQLite file: what is listed, how big it
// is, what reclaim and delete remove, what they never touch, and how failures and overlapping
// loads end.

#include <unistd.h>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <future>
#include <thread>
#include <numeric>
#include <sstream>

#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Log/Log.h"
#include "app/Settings/Storage/StorageScan.h"
#include "app/Settings/tests/StorageFixture.h"
#include "tests/support/ImmutableEntry.h"

namespace kelvara::testing {
namespace {

/// Bytes allocated for the files below a folder, as find(1) reports their 512-byte blocks.
std::int64_t fileBytes(const fs::path& folder) {
  // Folders are left out because the model counts only what lies in them. By default find does not
  // follow links, so a link adds its own blocks and not those of its target. The doubled backslash
  // hands find a literal \n, which it expands itself. A tree without files prints nothing and sums
  // to 0.
  const auto result = runProcess({"/usr/bin/find", folder.string(), "!", "-type", "d", "-printf", "%b\\n"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::int64_t blocks = 0;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) blocks += std::stoll(line);
  return blocks * 512;
}

// Returns null when the video is not listed. The pointer leads into the model's own list, so tests
// fetch it again after each load and copy any size they want to compare later.
const StorageViewModel::Item* itemFor(const StorageViewModel& model, const VideoID& id) {
  const auto& items = model.items();
  const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.videoId == id; });
  return it == items.end() ? nullptr : &*it;
}

// A missing value becomes -1, which cannot be mistaken for an empty table.
std::int64_t rowCount(platform::DatabaseQueue& db) {
  return db.read([](platform::Database& d) { return d.fetchValue<std::int64_t>("SELECT count(*) FROM library_videos"); })
      .value_or(-1);
}

std::size_t linesContaining(const platform::LogCapture& log, std::string_view text) {
  // Kept in a local so that both iterators come from the same list.
  const auto entries = log.entries();
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [&](const platform::LogEntry& e) {
    return e.message.find(text) != std::string::npos;
  }));
}

// Each test starts with a model that has not been asked to load, so those that need a list call
// loadNow() first. The data is declared before the model because the model is built from its
// services.
class StorageUsageModel : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper; the calling test goes on after it.
  void loadNow() { ASSERT_TRUE(waitForLoad(model, [&] { model.load(); })); }

  SeededDataFolder data;
  StorageViewModel model{data.services()};
  platform::LogCapture log;
};

TEST_F(StorageUsageModel, ListsOnlyTheVideoFoldersNamedMeasuredAndLargestFirst) {
  QSignalSpy loading(&model, &StorageViewModel::isLoadingChanged);
  loadNow();

  ASSERT_EQ(model.items().size(), 3u);
  const auto* a = itemFor(model, data.libraryA);
  const auto* b = itemFor(model, data.libraryB);
  const auto* orphan = itemFor(model, data.orphan);
  // Checked as fatal, since the lines below dereference all three.
  ASSERT_TRUE(a && b && orphan);
  EXPECT_EQ(a->title, "Interview with the Mayor");
  EXPECT_FALSE(a->isOrphan);
  EXPECT_EQ(b->title, "Podcast “Late Night” #12");
  EXPECT_FALSE(b->isOrphan);
  EXPECT_EQ(orphan->title, "Orphaned analysis");
  EXPECT_TRUE(orphan->isOrphan);

  // Allocated bytes of the files in each tree; the links inside count as links, not as the
  // outside files they point at.
  EXPECT_EQ(a->size, fileBytes(data.folderA()));
  EXPECT_EQ(b->size, fileBytes(data.folderB()));
  EXPECT_EQ(orphan->size, fileBytes(data.folderOrphan()));
  // With 4 KiB blocks the orphan's files take 73,728 + 4,096 + 4,096 = 81,920 bytes, below the
  // limit of 99,000. Following its link would add 28,672 for the outside files and give 110,592,
  // which is above it.
  EXPECT_LT(orphan->size, 90000 + 9000);
  EXPECT_TRUE(std::is_sorted(model.items().begin(), model.items().end(),
                             [](const auto& x, const auto& y) { return x.size > y.size; }));
  EXPECT_EQ(model.items().front().videoId, data.libraryA);
  EXPECT_EQ(model.totalSize(), a->size + b->size + orphan->size);
  // du counts the folders' own blocks on top of the files'.
  EXPECT_GT(duBytes(data.folderA()), a->size);

  EXPECT_FALSE(model.isLoading());
  EXPECT_EQ(loading.count(), 2);  // on, then off
}

TEST_F(StorageUsageModel, NoBaseFolderOrAnEmptyOneGivesNothing) {
  // Loading the seeded folders first proves that the later loads clear an existing list, and not
  // merely that a new model starts empty.
  loadNow();
  ASSERT_GT(model.totalSize(), 0);
  // The missing folder is tried first, then an empty one is made in its place. Both are ordinary
  // states, so no storage message may be logged.
  for (const bool createEmpty : {false, true}) {
    SCOPED_TRACE(createEmpty ? "empty base folder" : "no base folder");
    fs::remove_all(data.base);
    if (createEmpty) fs::create_directories(data.base);
    loadNow();
    EXPECT_TRUE(model.items().empty());
    EXPECT_EQ(model.totalSize(), 0);
    EXPECT_FALSE(model.isLoading());
  }
  EXPECT_TRUE(log.entries().empty() || linesContaining(log, "Storage:") == 0);
}

TEST_F(StorageUsageModel, AnEmptyVideoFolderIsListedWithSizeZero) {
  const VideoID empty = VideoID::random();
  fs::create_directories(data.base / empty.uuidString());
  loadNow();
  const auto* item = itemFor(model, empty);
  ASSERT_TRUE(item);
  // The folder itself occupies disk space, but just the files inside are counted, so the size is
  // exactly 0. That also puts it last in the list.
  EXPECT_EQ(item->size, 0);
  EXPECT_TRUE(item->isOrphan);
  EXPECT_EQ(model.items().back().videoId, empty);
}

TEST_F(StorageUsageModel, EqualSizesKeepTheOrderTheFileSystemListsThem) {
  fs::remove_all(data.base);
  std::vector<VideoID> ids(6);
  for (const auto& id : ids) writeBytes(data.base / id.uuidString() / "a.json", 5000);
  const VideoID larger = VideoID::random();
  writeBytes(data.base / larger.uuidString() / "a.json", 50000);
  loadNow();

  // The order in which a file system lists folders is not fixed, so the expected order comes from
  // the store's own scan: the larger folder first, then the others as scanned. A sort that does
  // not keep equal elements in order could fail here.
  const auto scanned = data.store->storageUsage();
  std::vector<VideoID> expected{larger};
  for (const auto& entry : scanned) {
    if (entry.videoId != larger) expected.push_back(entry.videoId);
  }
  std::vector<VideoID> shown;
  for (const auto& item : model.items()) shown.push_back(item.videoId);
  EXPECT_EQ(shown, expected);
}

TEST_F(StorageUsageModel, AFailedTitleReadNamesEveryFolderUntitledAndCallsNoneAnOrphan) {
  // A database without the library table: the one title query fails.
  const auto bare = platform::DatabaseQueue::open(data.root / "bare.sqlite");
  ServiceHandles services = data.services();
  // Only the database is exchanged. The folders are still the seeded ones, so the sizes must come
  // out as usual.
  services.database = bare;
  StorageViewModel broken(services);
  ASSERT_TRUE(waitForLoad(broken, [&] { broken.load(); }));

  ASSERT_EQ(broken.items().size(), 3u);
  // Without titles it is unknown which folders have a library row. Treating them as orphans would
  // offer deletion for videos that are still in the library.
  for (const auto& item : broken.items()) {
    EXPECT_EQ(item.title, "Untitled video");
    EXPECT_FALSE(item.isOrphan);
  }
  // One message for three folders shows that the titles are read in a single query, not folder by
  // folder.
  EXPECT_EQ(linesContaining(log, "Storage: failed to read library titles: "), 1u);
  EXPECT_EQ(broken.totalSize(), fileBytes(data.folderA()) + fileBytes(data.folderB()) + fileBytes(data.folderOrphan()));
}

TEST_F(StorageUsageModel, ReclaimRemovesRenderedClipsAndThumbnailsAndKeepsEverythingElse) {
  loadNow();
  const auto outsideBefore = snapshot(data.outside);
  const auto bBefore = snapshot(data.folderB());
  const auto orphanBefore = snapshot(data.folderOrphan());
  const auto sizeBefore = itemFor(model, data.libraryA)->size;

  // The start function calls no load() itself: the action reloads when it is done, and that load
  // ends the wait.
  ASSERT_TRUE(waitForLoad(model, [&] { model.reclaim(data.libraryA); }));

  const std::string c1 = data.clip1.uuidString();
  // Five entries go: both rendered clips, the thumbnail and the two links. The comparison covers
  // the full set of names, so removing too much fails just like removing too little. The "vstill_"
  // image and render_settings.json must stay.
  EXPECT_EQ(names(data.folderA()),
            (std::set<std::string>{"pass1_metadata.json", "pass2_transcript.json", "pass3_candidates.json",
                                   "render_settings.json", "clip_edits.json", "crop_track_" + c1 + ".json",
                                   "vstill_" + c1 + ".jpg", "audio.m4a"}));
  // The render-named links went; what they pointed at did not.
  EXPECT_EQ(snapshot(data.outside), outsideBefore);
  EXPECT_EQ(snapshot(data.folderB()), bBefore);
  EXPECT_EQ(snapshot(data.folderOrphan()), orphanBefore);
  EXPECT_EQ(rowCount(*data.database), 2);

  const auto* a = itemFor(model, data.libraryA);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size, fileBytes(data.folderA()));
  // The two clips and the thumbnail hold 250,000 + 120,000 + 15,000 = 385,000 bytes, so the folder
  // must shrink by more than 380,000.
  EXPECT_LT(a->size, sizeBefore - 380000);
  EXPECT_EQ(a->title, "Interview with the Mayor");
  EXPECT_EQ(linesContaining(log, "Storage:"), 0u);
}

TEST_F(StorageUsageModel, DeletingAnOrphanRemovesItsFolderButNothingItsLinksPointAt) {
  loadNow();
  const auto outsideBefore = snapshot(data.outside);
  const auto aBefore = snapshot(data.folderA());
  const auto total = model.totalSize();
  // Copied as a number, because the item it comes from is gone after the deletion.
  const auto orphanSize = itemFor(model, data.orphan)->size;

  ASSERT_TRUE(waitForLoad(model, [&] { model.deleteOrphan(data.orphan); }));

  // symlink_status looks at the entry itself, so even a dangling link left under this name would
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data.folderOrphan())));
  EXPECT_EQ(itemFor(model, data.orphan), nullptr);
  EXPECT_EQ(model.totalSize(), total - orphanSize);
  EXPECT_EQ(snapshot(data.outside), outsideBefore);
  EXPECT_EQ(snapshot(data.folderA()), aBefore);
  EXPECT_EQ(rowCount(*data.database), 2);
}

// Whatever id the actions are given, only a real, canonically named video folder is ever
// changed: the link named as a video id, the lower-case folder, the stray entries and the
// user's folder outside all stay as they were.
TEST_F(StorageUsageModel, NoActionReachesBeyondTheVideoFolders) {
  const auto outsideBefore = snapshot(data.outside);
  const auto lowerBefore = snapshot(data.folderLowerCase());
  const std::set<std::string> strays{"notes.txt", "cache", ".hidden"};

  // The load still finishes when the action is refused, so the wait returns and the log can be
  // checked.
  ASSERT_TRUE(waitForLoad(model, [&] { model.reclaim(data.linkedId); }));
  // The link is refused as a video folder: the outside "render_x.mp4" is not reclaimed.
  EXPECT_EQ(linesContaining(log, "Storage: reclaim failed for " + data.linkedId.uuidString() + ": "), 1u);
  EXPECT_TRUE(fs::exists(data.outside / "render_x.mp4"));
  EXPECT_EQ(itemFor(model, data.linkedId), nullptr);

  // On a case-sensitive file system the id's canonical name does not exist here; the seeded folder
  // differs from it in letter case. Neither action may fall back to that folder.
  ASSERT_TRUE(waitForLoad(model, [&] { model.reclaim(data.lowerCaseId); }));
  ASSERT_TRUE(waitForLoad(model, [&] { model.deleteOrphan(data.lowerCaseId); }));
  // A link in the base folder is removed as a link, never followed.
  ASSERT_TRUE(waitForLoad(model, [&] { model.deleteOrphan(data.linkedId); }));
  // These two texts are not video ids. They are passed without a wait of their own, and the load
  // after them gives any effect time to show.
  model.deleteOrphan(QStringLiteral("cache"));
  model.deleteOrphan(QStringLiteral("../outside"));
  ASSERT_TRUE(waitForLoad(model, [&] { model.load(); }));

  EXPECT_EQ(snapshot(data.outside), outsideBefore);
  EXPECT_EQ(snapshot(data.folderLowerCase()), lowerBefore);
  const auto left = names(data.base);
  for (const auto& stray : strays) EXPECT_TRUE(left.contains(stray)) << stray;
  EXPECT_EQ(model.items().size(), 3u);
}

TEST_F(StorageUsageModel, AFolderThatIsAlreadyGoneIsNoError) {
  const VideoID gone = VideoID::random();
  for (const bool reclaim : {true, false}) {
    SCOPED_TRACE(reclaim ? "reclaim" : "delete");
    // Both actions end with a load even when there is nothing to remove, so a waiting caller is
    // not left hanging.
    ASSERT_TRUE(waitForLoad(model, [&] { reclaim ? model.reclaim(gone) : model.deleteOrphan(gone); }));
    EXPECT_EQ(model.items().size(), 3u);
  }
  EXPECT_FALSE(fs::exists(data.base / gone.uuidString()));  // nothing was made in its place
  EXPECT_EQ(linesContaining(log, "Storage:"), 0u);
}

TEST_F(StorageUsageModel, ARemovalThatFailsHalfWayIsLoggedAndTheRestShown) {
  struct Case {
    const char* name;
    bool reclaim;
    fs::path locked;  // what cannot be removed
    std::string logText;
  };
  const std::string c1 = data.clip1.uuidString();
  // Files cannot be removed from an immutable folder, and an immutable file cannot be removed
  // itself. The first case stops a recursive delete inside the tree, the second stops a reclaim at
  // one thumbnail. Each expected message carries the video's id, so the two cases are counted
  // apart.
  const std::vector<Case> cases{
      {"delete", false, data.folderOrphan() / "captions", "Storage: orphan delete failed for " + data.orphan.uuidString() + ": "},
      {"reclaim", true, data.folderA() / ("thumb_" + c1 + ".jpg"), "Storage: reclaim failed for " + data.libraryA.uuidString() + ": "},
  };
  loadNow();
  const auto outsideBefore = snapshot(data.outside);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoID id = c.reclaim ? data.libraryA : data.orphan;
    const auto folder = data.base / id.uuidString();
    const auto before = itemFor(model, id)->size;
    {
      // The inner block sets how long the entry stays immutable. The checks run inside it, and the
      // lock object is gone before the next case starts.
      ImmutableEntry lock(c.locked);
      if (!lock.ok()) GTEST_SKIP() << "cannot make a file immutable here (chattr +i needs CAP_LINUX_IMMUTABLE)";
      ASSERT_TRUE(waitForLoad(model, [&] { c.reclaim ? model.reclaim(id) : model.deleteOrphan(id); }));
      EXPECT_EQ(linesContaining(log, c.logText), 1u);
      // Still listed, with what is left on disk.
      const auto* item = itemFor(model, id);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->size, fileBytes(folder));
      // Equality is allowed because the removal may meet the locked entry before it has removed
      // anything else.
      EXPECT_LE(item->size, before);
      EXPECT_TRUE(fs::exists(c.locked));
    }
  }
  EXPECT_EQ(snapshot(data.outside), outsideBefore);
}

TEST_F(StorageUsageModel, ReclaimWaitsForARenderOfThatVideoToFinish) {
  loadNow();
  const fs::path clip = data.folderA() / ("render_" + data.clip1.uuidString() + ".mp4");
  // One promise tells the test that the lock is held, the other tells the render thread to let go
  // of it.
  std::promise<void> locked;
  std::promise<void> release;
  std::thread renderer([&, done = release.get_future()] {
    // Held until the thread function returns, which is after release has been set.
    const VideoRenderLock lock(*data.store, data.libraryA);
    locked.set_value();
    done.wait();
  });
  locked.get_future().wait();
  // Called without waitForLoad, because the reload cannot come while the lock is held.
  model.reclaim(data.libraryA);
  QTest::qWait(300);
  EXPECT_TRUE(fs::exists(clip));  // the render still holds the folder
  release.set_value();
  renderer.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(clip); }, 10000));
  EXPECT_TRUE(waitForLoad(model, [] {}));
}

TEST_F(StorageUsageModel, AScanSupersededByANewerOneNeverOverwritesIt) {
  loadNow();
  std::vector<std::size_t> shown;
  // Connected after the first load, so just the changes caused by the two overlapping scans are
  // recorded.
  QObject::connect(&model, &StorageViewModel::itemsChanged, [&] { shown.push_back(model.items().size()); });
  // The first scan may well see the orphan; the second starts after it is gone. Both results
  // come back through the event loop, which has not run yet: only the second may be applied.
  model.load();
  fs::remove_all(data.folderOrphan());
  ASSERT_TRUE(waitForLoad(model, [&] { model.load(); }));
  QTest::qWait(100);  // nothing else arrives late
  // Exactly one change, with the two library videos. Applying the first scan as well would have
  // added another entry, whatever that scan had seen.
  EXPECT_EQ(shown, (std::vector<std::size_t>{2}));
  EXPECT_EQ(itemFor(model, data.orphan), nullptr);
  EXPECT_FALSE(model.isLoading());
}

TEST_F(StorageUsageModel, ActionsAskedForRunToTheirEndWhenTheModelGoes) {
  const auto outsideBefore = snapshot(data.outside);
  {
    // The model is destroyed at the end of this block, straight after the calls and without the
    // event loop running in between. Work already asked for must not depend on the model still
    // existing.
    StorageViewModel shortLived(data.services());
    shortLived.load();
    shortLived.deleteOrphan(data.orphan);
    shortLived.reclaim(data.libraryB);
  }
  // No model is left to signal the end, so the test watches the disk. Library video B keeps its
  // analysis and loses its one rendered clip.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fs::exists(data.folderOrphan()); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return names(data.folderB()) == std::set<std::string>{"pass1_metadata.json"}; }, 10000));
  EXPECT_EQ(snapshot(data.outside), outsideBefore);
  QTest::qWait(50);  // their late results find no model and are dropped
}

TEST_F(StorageUsageModel, RevealShowsAVideoFolderOnlyWhileItExistsAndTheBaseFolderAlways) {
  std::vector<fs::path> revealed;
  model.setRevealHandler([&](const fs::path& path) { revealed.push_back(path); });
  model.revealInFileManager(data.libraryA);
  model.revealInFileManager(VideoID::random());  // never stored
  fs::remove_all(data.base);
  // The same video as in the first call, but its folder is gone by now, so no second entry may
  // appear for it.
  model.revealInFileManager(data.libraryA);
  model.revealBaseFolder();  // also before anything was stored
  EXPECT_EQ(revealed, (std::vector<fs::path>{data.folderA(), data.base}));
}

TEST_F(StorageUsageModel, WithoutServicesItStaysEmptyAndDoesNothing) {
  StorageViewModel bare;
  // A load finishes even without a store or a database, so whoever waits for it is not stuck.
  ASSERT_TRUE(waitForLoad(bare, [&] { bare.load(); }));
  EXPECT_TRUE(bare.items().empty());
  EXPECT_EQ(bare.totalSize(), 0);
  bare.deleteOrphan(data.orphan);
  bare.revealBaseFolder();
  // Runs the event loop briefly, so that an effect of the two calls above would have time to show.
  QTest::qWait(50);
  EXPECT_TRUE(fs::exists(data.folderOrphan()));
}

}  // namespace
}  // namespace kelvara::testing
