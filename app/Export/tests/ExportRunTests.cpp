// The export run over real services: a scratch library whose clips were rendered to real MP4
// files, a real SQLite file, real copies into a real folder. What must hold whatever goes wrong:
// every selected clip is accounted for, the chosen folder holds only whole files under their
// final names, an older file is replaced only by a whole copy, and nothing outside the folder
// (nor a folder or link in the way) is touched.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "Platform/Log/Log.h"
#include "app/Export/tests/ExportLibrary.h"
#include "app/Shell/UserDefaults.h"
#include "tests/support/ImmutableEntry.h"
#include "tests/support/ScopedEnv.h"

namespace kelvara::testing {
namespace {

// Runs one export with every kind of still at once: one to copy over nothing, and one missing at
// the source while an older copy stands in the folder. The result is checked through the model's
// state, the bytes on disk, the log and the order of the signals.
TEST(ExportRun, CopiesEverySelectedClipWholeWithItsStillInTheListsOrder) {
  ExportLibrary lib(3);
  const auto candidates = lib.candidates();
  ASSERT_EQ(candidates.size(), 3u);
  // Two new stills, the third clip's old one and three clips make the six names counted in the
  // folder below.
  lib.addStill(candidates[0].id);
  lib.addStill(candidates[1].id);  // the third has none
  const auto dest = makeTempDir("export-dest");
  // An older export of the first clip, and a still of the third that must stay as it is.
  ScratchLibrary::writeFile(dest / exportedName(candidates[0].id), "an older, shorter export");
  ScratchLibrary::writeFile(dest / exportedStill(candidates[2].id), "old still");

  platform::LogCapture logs;
  auto vm = lib.model(dest);
  std::vector<std::pair<QString, double>> progress;
  // The slot reads the value back from the model and dereferences it, so the model must store a
  // clip's progress before it announces the change.
  QObject::connect(vm.get(), &ExportViewModel::clipProgressChanged, [&](const QString& id) {
    progress.emplace_back(id, *vm->clipProgress(*ClipID::parse(id.toStdString())));
  });
  std::vector<bool> exportingWhileProgress;
  // Samples the running flag at each change of the overall progress. Three entries, all true, are
  // expected: one step for each clip, with the last one arriving before the run is marked as over.
  QObject::connect(vm.get(), &ExportViewModel::exportProgressChanged,
                   [&] { exportingWhileProgress.push_back(vm->isExporting()); });
  ASSERT_TRUE(runExport(*vm));

  EXPECT_TRUE(vm->exportDone());
  EXPECT_FALSE(vm->isExporting());
  EXPECT_FALSE(vm->exportError());
  EXPECT_EQ(vm->failedExportCount(), 0);
  EXPECT_EQ(vm->exportProgress(), 1.0);
  std::vector<std::filesystem::path> expected;
  for (const auto& c : candidates) expected.push_back(dest / exportedName(c.id));
  // Vector equality also checks the order, so the finished paths must follow the candidates' order
  // and not, say, that of their names.
  EXPECT_EQ(vm->completedExports(), expected);
  for (const auto& c : candidates) {
    EXPECT_EQ(fileBytes(dest / exportedName(c.id)), fileBytes(lib.renderOf(c.id))) << c.id.uuidString();
    EXPECT_EQ(vm->clipProgress(c.id), 1.0);
  }
  EXPECT_EQ(fileBytes(dest / exportedStill(candidates[0].id)), fileBytes(lib.stillOf(candidates[0].id)));
  EXPECT_EQ(fileBytes(dest / exportedStill(candidates[1].id)), fileBytes(lib.stillOf(candidates[1].id)));
  EXPECT_EQ(fileBytes(dest / exportedStill(candidates[2].id)), "old still");
  EXPECT_TRUE(logs.contains("Thumbnail artifact missing for " + candidates[2].id.uuidString() + ": vstill_" +
                            candidates[2].id.uuidString() + ".jpg"));
  EXPECT_TRUE(logs.contains("Export started for 3 clips"));
  EXPECT_TRUE(logs.contains("Export completed: 3/3 clips, 0 failed"));
  // Nothing but the finished files: no partial copy is left behind.
  EXPECT_EQ(namesIn(dest).size(), 6u);

  // Each clip shows 0.3 while it copies, then 1.0, one clip after the other; the run's values
  // arrive while it is still under way.
  ASSERT_EQ(progress.size(), 6u);
  // Every clip owns two neighbouring entries: clip 1 has entries 2 and 3. Copies that overlapped
  // would mix the ids and break the pairs.
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const QString id = QString::fromStdString(candidates[i].id.uuidString());
    EXPECT_EQ(progress[2 * i], std::make_pair(id, 0.3));
    EXPECT_EQ(progress[2 * i + 1], std::make_pair(id, 1.0));
  }
  ASSERT_EQ(exportingWhileProgress.size(), 3u);
  EXPECT_EQ(exportingWhileProgress, std::vector<bool>(3, true));

  // With the still option off no still is written or replaced.
  const auto second = makeTempDir("export-dest");
  // A second model over the same library and stills, so the switch is the only reason why just the
  // three clips arrive.
  auto noStills = lib.model(second);
  noStills->setAutoThumbnail(false);
  ASSERT_TRUE(runExport(*noStills));
  EXPECT_EQ(namesIn(second).size(), 3u);
}

// A still is extra: one that cannot be copied is logged, the clip still counts as exported, and
// the older still of that name stays whole.
TEST(ExportRun, AStillThatCannotBeCopiedLeavesTheClipExportedAndTheOldStillWhole) {
  ExportLibrary lib(2);
  const auto candidates = lib.candidates();
  for (const auto& c : candidates) lib.addStill(c.id);
  const auto dest = makeTempDir("export-dest");
  const std::string still = exportedStill(candidates[0].id);
  ScratchLibrary::writeFile(dest / still, "last week's still");
  auto vm = lib.model(dest);
  // The hook is asked with the final file name, not that of the temporary copy. Returning 0 lets
  // the copy go on, and an errno value makes it fail with that error, here for a single still.
  vm->setCopyFault([still](const std::string& name, std::uint64_t) { return name == still ? ENOSPC : 0; });
  platform::LogCapture logs;
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->failedExportCount(), 0);
  EXPECT_FALSE(vm->exportError());
  EXPECT_EQ(vm->completedExports().size(), 2u);
  EXPECT_EQ(vm->clipProgress(candidates[0].id), 1.0);
  EXPECT_EQ(fileBytes(dest / still), "last week's still");
  EXPECT_EQ(fileBytes(dest / exportedStill(candidates[1].id)), fileBytes(lib.stillOf(candidates[1].id)));
  EXPECT_TRUE(logs.contains("Thumbnail copy failed for " + candidates[0].id.uuidString() + ": No space left on device"));
  // Two clips and two stills. A partial copy left by the failed still would be a fifth name.
  EXPECT_EQ(namesIn(dest).size(), 4u);
}

// What stands in the destination, or happens to it, for one clip (or all of them).
struct Obstacle {
  // Labels the trace, and is also compared in the loop to pick out the one case that puts a file
  // into the outside folder.
  const char* name;
  // Prepares the obstacle for `clip` in `dest`; `outside` is a folder beside it.
  std::function<void(ExportViewModel&, const std::filesystem::path& dest, const std::filesystem::path& outside,
                     const std::string& clipName)>
      prepare;
  // How many of the three clips must fail. A value of 1 also turns on the checks that the other
  // two arrived whole.
  int failed;
  const char* error;
  // Checks that what the obstacle guarded is untouched.
  std::function<void(const std::filesystem::path& dest, const std::filesystem::path& outside,
                     const std::string& clipName)>
      untouched;
  // Part of a log message that must appear, so that the failure is shown to have the expected
  // cause and not some other.
  const char* logged;
};

// Each obstacle gets a fresh library and folder, and blocks the middle one of three clips. That
// way the clip before it and the one after it both show that a failure neither undoes finished
// work nor stops the run.
TEST(ExportRun, AClipThatCannotBeCopiedFailsAloneAndLeavesWhatWasThereIntact) {
  const std::vector<Obstacle> obstacles{
      {"a folder in the way",
       [](ExportViewModel&, const auto& dest, const auto&, const auto& clip) {
         // Writing below the clip's name makes that name a folder. The file in it would be lost if
         // the export cleared the way by deleting.
         ScratchLibrary::writeFile(dest / clip / "keep.txt", "precious");
       },
       1, "1 of 3 clips couldn't be exported.",
       [](const auto& dest, const auto&, const auto& clip) {
         EXPECT_TRUE(std::filesystem::is_directory(dest / clip));
         EXPECT_EQ(fileBytes(dest / clip / "keep.txt"), "precious");
       },
       "a folder named"},
      {"a symbolic link in the way",
       [](ExportViewModel&, const auto& dest, const auto& outside, const auto& clip) {
         ScratchLibrary::writeFile(outside / "elsewhere.mp4", "someone else's file");
         // A copy that opened the link for writing would overwrite the file it points to, outside
         // the chosen folder. The check therefore looks at both the link and its target.
         std::filesystem::create_symlink(outside / "elsewhere.mp4", dest / clip);
       },
       1, "1 of 3 clips couldn't be exported.",
       [](const auto& dest, const auto& outside, const auto& clip) {
         EXPECT_TRUE(std::filesystem::is_symlink(dest / clip));
         EXPECT_EQ(fileBytes(outside / "elsewhere.mp4"), "someone else's file");
       },
       "a symbolic link named"},
      {"a full disk",
       [](ExportViewModel& vm, const auto& dest, const auto&, const auto& clip) {
         // Last week's export can survive a full disk only if the new bytes go elsewhere first and
         // take the final name once complete.
         ScratchLibrary::writeFile(dest / clip, "the export of last week");
         vm.setCopyFault([clip](const std::string& name, std::uint64_t) { return name == clip ? ENOSPC : 0; });
       },
       1, "1 of 3 clips couldn't be exported.",
       [](const auto& dest, const auto&, const auto& clip) {
         EXPECT_EQ(fileBytes(dest / clip), "the export of last week");
       },
       "No space left on device"},
      {"the folder removed during the run",
       [](ExportViewModel& vm, const auto& dest, const auto&, const auto&) {
         // The flag is shared through a pointer because a std::function may be copied, and every
         // copy must see that the folder is already gone. Removing it just once matters: a run
         // that made the folder again would then be caught by the check that it doesn't exist.
         auto removed = std::make_shared<bool>(false);
         vm.setCopyFault([dest, removed](const std::string&, std::uint64_t) {
           if (!*removed) std::filesystem::remove_all(dest);
           *removed = true;
           return 0;
         });
       },
       3, "Export failed: none of the 3 clips could be exported.",
       [](const auto& dest, const auto&, const auto&) { EXPECT_FALSE(std::filesystem::exists(dest)); },
       "Failed to export"},
  };
  for (const auto& obstacle : obstacles) {
    SCOPED_TRACE(obstacle.name);
    // Built anew for each obstacle, as the same clips and folder would carry one case's leftovers
    // into the next.
    ExportLibrary lib(3);
    const auto candidates = lib.candidates();
    const auto root = makeTempDir("export-obstacle");
    const auto dest = root / "Exports";
    const auto outside = root / "Elsewhere";
    std::filesystem::create_directories(dest);
    std::filesystem::create_directories(outside);
    const std::string blocked = exportedName(candidates[1].id);
    auto vm = lib.model(dest);
    // Comes after the model is made, since some obstacles set its copy fault, and before the run
    // starts.
    obstacle.prepare(*vm, dest, outside, blocked);

    platform::LogCapture logs;
    ASSERT_TRUE(runExport(*vm));
    EXPECT_EQ(vm->failedExportCount(), obstacle.failed);
    EXPECT_EQ(vm->exportError(), QString::fromUtf8(obstacle.error));
    // Saved and failed clips must add up to the selection, so no clip can drop out unnoticed.
    EXPECT_EQ(static_cast<int>(vm->completedExports().size()) + vm->failedExportCount(), 3);
    // One saved clip is enough for the run to count as done; with all three failed it isn't.
    EXPECT_EQ(vm->exportDone(), obstacle.failed < 3);
    // Failed clips advance the overall progress too. Otherwise a run with one failure would stop
    // short of 1.0.
    EXPECT_EQ(vm->exportProgress(), 1.0);
    EXPECT_TRUE(logs.contains(obstacle.logged));
    obstacle.untouched(dest, outside, blocked);
    if (obstacle.failed == 1) {
      // The blocked clip had begun its copy, so it keeps the 0.3 of that stage and never gets 1.0.
      EXPECT_EQ(vm->clipProgress(candidates[1].id), 0.3);
      for (const std::size_t i : {0u, 2u}) {
        EXPECT_EQ(fileBytes(dest / exportedName(candidates[i].id)), fileBytes(lib.renderOf(candidates[i].id)));
      }
      // Two new copies plus whatever the obstacle left under the blocked name, be it a folder, a
      // link or an old file.
      EXPECT_EQ(namesIn(dest).size(), 3u) << "no partial copy left";
    }
    EXPECT_EQ(namesIn(outside).size(), obstacle.name == std::string("a symbolic link in the way") ? 1u : 0u);
    // The sources must still be there after each kind of failure: an export copies and never
    // moves.
    for (const auto& c : candidates) EXPECT_TRUE(std::filesystem::is_regular_file(lib.renderOf(c.id)));
  }
}

// A copy whose process was killed leaves its hidden temporary file; the next copy of that clip
// into the folder removes it. Nothing else goes: other clips' leftovers, look-alike names, and a
// folder or link under such a name stay.
TEST(ExportRun, ACopyRemovesWhatAKilledCopyOfItsClipLeftAndNothingElse) {
  ExportLibrary lib(2);
  const auto candidates = lib.candidates();
  ASSERT_EQ(candidates.size(), 2u);
  const auto dest = makeTempDir("export-leftovers");
  const auto outside = makeTempDir("export-leftovers-outside");
  const std::string clip = exportedName(candidates[0].id);
  const std::string notExported = exportedName(ClipID::random());
  // Leftovers have the form dot, final name, dot, twelve lowercase hex digits, ".part". Two of
  // them show that all the leftovers of the clip go, not just the first one found.
  const std::vector<std::string> killedCopies{"." + clip + ".0123456789ab.part", "." + clip + ".fedcba987654.part"};
  for (const auto& name : killedCopies) ScratchLibrary::writeFile(dest / name, "half a clip");
  // Near misses, each failing the pattern in one way: another clip's id, capital letters, eleven
  // digits instead of twelve, something after ".part", or a different ending. A looser match would
  // delete files that belong to someone else.
  const std::vector<std::string> kept{
      "." + notExported + ".0123456789ab.part",  // another clip's
      "." + clip + ".0123456789AB.part",         // not a name the copy makes
      "." + clip + ".0123456789a.part",
      "." + clip + ".0123456789ab.part.keep",
      "." + clip + ".partial",
      "notes.part",
  };
  for (const auto& name : kept) ScratchLibrary::writeFile(dest / name, "someone's");
  // These two names fit the pattern exactly, so only their type, a folder and a link, can save
  // them from being removed.
  const std::string folderName = "." + clip + ".00000000000a.part";
  const std::string linkName = "." + clip + ".00000000000b.part";
  ScratchLibrary::writeFile(dest / folderName / "inside.txt", "precious");
  ScratchLibrary::writeFile(outside / "target.mp4", "elsewhere");
  std::filesystem::create_symlink(outside / "target.mp4", dest / linkName);

  auto vm = lib.model(dest);
  // No still is looked for, which keeps the expected list down to the clips and what was there
  // before.
  vm->setAutoThumbnail(false);
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->failedExportCount(), 0);
  // The killed copies are left out of this list on purpose, so the exact comparison proves that
  // they are gone as well as that the rest stayed.
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {folderName, linkName, clip, exportedName(candidates[1].id)});
  // namesIn returns sorted names and the clip ids differ between runs, so the expected names have
  // to be sorted in the same way.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dest), expected);
  EXPECT_EQ(fileBytes(dest / folderName / "inside.txt"), "precious");
  EXPECT_EQ(fileBytes(outside / "target.mp4"), "elsewhere");
  EXPECT_EQ(fileBytes(dest / clip), fileBytes(lib.renderOf(candidates[0].id)));
}

// A folder nobody may write into (root included: the flag is the file system's).
TEST(ExportRun, AFolderThatCannotBeWrittenFailsEveryClipAndKeepsItsFiles) {
  ExportLibrary lib(2);
  const auto candidates = lib.candidates();
  const auto dest = makeTempDir("export-locked");
  ScratchLibrary::writeFile(dest / exportedName(candidates[0].id), "kept");
  // The lock must follow the write above, which it would otherwise refuse. Permission bits would
  // not do here, because root ignores them.
  ImmutableEntry locked(dest);
  if (!locked.ok()) GTEST_SKIP() << "this file system has no immutable flag";
  auto vm = lib.model(dest);
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->failedExportCount(), 2);
  EXPECT_EQ(vm->exportError(), QStringLiteral("Export failed: none of the 2 clips could be exported."));
  EXPECT_FALSE(vm->exportDone());
  EXPECT_TRUE(vm->completedExports().empty());
  EXPECT_EQ(fileBytes(dest / exportedName(candidates[0].id)), "kept");
  EXPECT_EQ(namesIn(dest).size(), 1u);
}

// Tries two ways for a render to lead out of its folder: a stored path that points elsewhere and a
// link under the right name. Both must be refused before any byte is copied, while the third clip
// still goes through.
TEST(ExportRun, OnlyRegularFilesInsideTheVideosFolderAreCopied) {
  ExportLibrary lib(3);
  const auto candidates = lib.candidates();
  const auto secret = lib.folder / "private-notes.txt";
  ScratchLibrary::writeFile(secret, "not for export");
  // One row names a file outside the video's folder; another clip's render is a link out of it.
  lib.database->write([&](platform::Database& db) {
    db.execute("UPDATE candidates SET render_path = ? WHERE id = ?",
               {platform::DatabaseValue(secret.string()), platform::DatabaseValue(candidates[0].id.uuidString())});
  });
  // The real render has to go first, as a link cannot be created under a name that exists.
  std::filesystem::remove(lib.renderOf(candidates[1].id));
  std::filesystem::create_symlink(secret, lib.renderOf(candidates[1].id));

  const auto dest = makeTempDir("export-dest");
  auto vm = lib.model(dest);
  platform::LogCapture logs;
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->failedExportCount(), 2);
  EXPECT_EQ(vm->exportError(), QStringLiteral("2 of 3 clips couldn't be exported."));
  EXPECT_EQ(namesIn(dest), std::vector<std::string>{exportedName(candidates[2].id)});
  EXPECT_TRUE(logs.contains("Render artifact not found: " + exportedName(candidates[0].id)));
  EXPECT_TRUE(logs.contains("Render artifact not found: " + exportedName(candidates[1].id)));
  // No value at all, unlike the 0.3 kept by a clip whose copy started and then failed.
  EXPECT_FALSE(vm->clipProgress(candidates[0].id)) << "skipped before its copy began";
  EXPECT_EQ(fileBytes(secret), "not for export");
}

TEST(ExportRun, SelectedClipsWithoutAStoredRowCountAsFailedAndAreNamed) {
  ExportLibrary lib(2);
  const auto candidates = lib.candidates();
  const auto dest = makeTempDir("export-dest");
  auto vm = lib.model(dest);
  // A fresh random id has no row in the database, like a clip deleted after it was selected.
  const ClipID gone = ClipID::random();
  vm->setSelectedClipIds({candidates[0].id, candidates[1].id, gone});
  platform::LogCapture logs;
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->failedExportCount(), 1);
  EXPECT_EQ(vm->exportError(), QStringLiteral("1 of 3 clips couldn't be exported."));
  EXPECT_TRUE(vm->exportDone());
  EXPECT_EQ(vm->exportProgress(), 1.0);
  EXPECT_TRUE(logs.contains(gone.uuidString()));
  EXPECT_TRUE(logs.contains("Export completed: 2/3 clips, 1 failed"));

  // The same model runs again with only the unknown clip. The done flag, true after the first run,
  // must drop back to false and not carry over.
  vm->setSelectedClipIds({gone});
  ASSERT_TRUE(runExport(*vm));
  EXPECT_EQ(vm->exportError(), QStringLiteral("Export failed: none of the 1 clips could be exported."));
  EXPECT_FALSE(vm->exportDone());
}

TEST(ExportRun, AReadThatFailsTouchesNoFileAndSaysWhy) {
  ExportLibrary lib(2);
  const auto dest = makeTempDir("export-dest");
  auto vm = lib.model(dest);
  // Dropped only after the model has its candidates, which are read from this same table; the
  // failure then falls on the read that the run itself makes.
  lib.database->write([](platform::Database& db) { db.execute("DROP TABLE candidates"); });
  platform::LogCapture logs;
  ASSERT_TRUE(runExport(*vm));
  ASSERT_TRUE(vm->exportError());
  EXPECT_TRUE(vm->exportError()->startsWith(QStringLiteral("Couldn't load clips to export: "))) << vm->exportError()->toStdString();
  // The fixed opening is 31 characters long, so anything above that means a reason follows it.
  EXPECT_GT(vm->exportError()->size(), 31);
  // The run ends before it has a list of clips, so none is counted as failed and the progress
  // stays at zero, unlike a run whose clips all fail.
  EXPECT_EQ(vm->failedExportCount(), 0);
  EXPECT_EQ(vm->exportProgress(), 0.0);
  EXPECT_FALSE(vm->exportDone());
  EXPECT_FALSE(vm->isExporting());
  EXPECT_TRUE(logs.contains("Failed to load candidate records for export: "));
  EXPECT_TRUE(namesIn(dest).empty());
}

TEST(ExportRun, WithoutASelectionOrADestinationNothingStartsAndTheLastRunStays) {
  ExportLibrary lib(1);
  const auto dest = makeTempDir("export-dest");
  auto vm = lib.model(dest);
  ASSERT_TRUE(runExport(*vm));
  ASSERT_EQ(vm->completedExports().size(), 1u);
  // Created after the first run has ended, so a single change seen by this spy would mean that one
  // of the two refused starts went ahead.
  QSignalSpy exporting(vm.get(), &ExportViewModel::isExportingChanged);
  vm->clearSelection();
  vm->startExport();
  // Brings the selection back, so that the missing destination is the only reason for the second
  // refusal.
  vm->selectAll();
  vm->setDestination(std::nullopt);
  vm->startExport();
  // Gives queued signals time to arrive; without the wait, a run that started by mistake could go
  // unseen.
  QTest::qWait(50);
  EXPECT_EQ(exporting.count(), 0);
  EXPECT_EQ(vm->completedExports().size(), 1u);
  EXPECT_TRUE(vm->exportDone());
}

// A run left going by a closed screen and the run of the screen opened again, into one folder:
// the second waits for the first, so the two never write the same names at once.
TEST(ExportRun, RunsIntoOneFolderTakeTurns) {
  ExportLibrary lib(3);
  const auto dest = makeTempDir("export-dest");
  auto first = lib.model(dest);
  auto second = lib.model(dest);
  // Guards the order and the flag, which both copy hooks and the test's own polling use.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> order;
  bool secondStarted = false;
  // Notes an A for each call and then holds the first run's copy for up to 300 ms. The wait
  // releases the mutex, so a second run that didn't queue could record its B in the middle. When
  // the runs do take turns, the wait simply times out.
  first->setCopyFault([&](const std::string&, std::uint64_t) {
    std::unique_lock lock(mutex);
    order.push_back('A');
    // Give a run that does not wait its turn every chance to write meanwhile.
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return secondStarted; });
    return 0;
  });
  second->setCopyFault([&](const std::string&, std::uint64_t) {
    std::lock_guard lock(mutex);
    order.push_back('B');
    secondStarted = true;
    changed.notify_all();
    return 0;
  });
  bool firstDone = false;
  bool secondDone = false;
  QObject::connect(first.get(), &ExportViewModel::runFinished, [&] { firstDone = true; });
  QObject::connect(second.get(), &ExportViewModel::runFinished, [&] { secondDone = true; });
  first->startExport();
  // The second run starts only once the first is known to be copying, which settles who goes
  // first.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    std::lock_guard lock(mutex);
    return !order.empty();
  }, 20000));
  second->startExport();
  ASSERT_TRUE(QTest::qWaitFor([&] { return firstDone && secondDone; }, 60000));

  ASSERT_FALSE(order.empty());
  const auto firstB = std::find(order.begin(), order.end(), 'B');
  // From the first B on, only B may follow: AAABBB passes, while AABABB fails because the first
  // run was still writing after the second had begun.
  EXPECT_TRUE(std::all_of(firstB, order.end(), [](char c) { return c == 'B'; }))
      << std::string(order.begin(), order.end());
  EXPECT_EQ(first->completedExports().size(), 3u);
  EXPECT_EQ(second->completedExports().size(), 3u);
  for (const auto& c : lib.candidates()) {
    EXPECT_EQ(fileBytes(dest / exportedName(c.id)), fileBytes(lib.renderOf(c.id)));
  }
}

// The screen left while its run goes on: the files still arrive.
TEST(ExportRun, ARunOutlivesItsModel) {
  ExportLibrary lib(2);
  const auto dest = makeTempDir("export-dest");
  auto vm = lib.model(dest);
  vm->startExport();
  // Destroyed right after the start, so whatever the run needs must not belong to the model. No
  // signal can report the end any more, and the test has to watch the folder instead.
  vm.reset();
  const auto candidates = lib.candidates();
  const auto arrived = [&] {
    return std::all_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
      // A file that isn't there yet reads as empty and so doesn't match. The wait ends once both
      // clips are complete.
      return fileBytes(dest / exportedName(c.id)) == fileBytes(lib.renderOf(c.id));
    });
  };
  EXPECT_TRUE(QTest::qWaitFor(arrived, 30000));
}

TEST(ExportEstimate, IsTheSizeOfTheFilesToCopyAgainstTheFolderFreeSpace) {
  ExportLibrary lib(3);
  const auto candidates = lib.candidates();
  // Just one still exists, so the expected size is two renders and one still, plus a guess for the
  // render removed below.
  lib.addStill(candidates[0].id);
  // The third clip's file is gone: it counts as 5 MB a minute.
  std::filesystem::remove(lib.renderOf(candidates[2].id));
  const auto dest = makeTempDir("export-dest");
  auto vm = std::make_unique<ExportViewModel>();
  vm->setServices(lib.services());
  vm->setDestination(dest);
  // Set up before the candidates are handed over, since they set off the estimate and its signal
  // has to be caught.
  QSignalSpy updated(vm.get(), &ExportViewModel::estimatesUpdated);
  vm->setCandidates(candidates);
  ASSERT_TRUE(updated.wait(10000));
  const double bytes = static_cast<double>(std::filesystem::file_size(lib.renderOf(candidates[0].id)) +
                                           std::filesystem::file_size(lib.renderOf(candidates[1].id)) +
                                           std::filesystem::file_size(lib.stillOf(candidates[0].id)));
  // The guess goes by the clip's length: one of 30 seconds would count as 30 / 60 * 5 = 2.5 MB.
  const double missingMB = (candidates[2].endSeconds - candidates[2].startSeconds) / 60 * 5;
  EXPECT_NEAR(vm->estimatedSizeMB(), bytes / (1024.0 * 1024.0) + missingMB, 1e-6);
  const double free = static_cast<double>(std::filesystem::space(dest).available) / (1024.0 * 1024.0 * 1024.0);
  // The tolerance is half a gigabyte because other programs may write to the same disk between the
  // two readings.
  EXPECT_NEAR(vm->availableSpaceGB(), free, 0.5);
  // Needs one and a half times the estimate: for 1024 MB to copy, more than 1.5 GB must be free.
  EXPECT_EQ(vm->diskSpaceOK(), vm->availableSpaceGB() > vm->estimatedSizeMB() / 1024 * 1.5);

  // A new folder after Clear estimates nothing to copy.
  vm->clearSelection();
  updated.clear();
  vm->chooseDestination(QUrl::fromLocalFile(QString::fromStdString(makeTempDir("other").string())));
  ASSERT_TRUE(updated.wait(10000));
  EXPECT_EQ(vm->estimatedSizeMB(), 0.0);
  EXPECT_EQ(vm->diskSpaceOK(), vm->availableSpaceGB() > 0) << "nothing to copy fits any room at all";
}

TEST(ExportDestination, DefaultsToTheProjectFolderThenVideosThenHomeNeverTheSharedTemp) {
  const auto home = makeTempDir("export-home");
  const auto config = home / ".config";
  std::filesystem::create_directories(config);
  ScopedEnv homeEnv("HOME", home.string());
  // Points at an empty folder, so the settings of the machine running the test can't move the
  // Videos folder elsewhere.
  ScopedEnv configEnv("XDG_CONFIG_HOME", config.string());
  const auto project = makeTempDir("project");
  const auto aFile = project / "clip.mp4";
  ScratchLibrary::writeFile(aFile, "x");
  struct Case {
    const char* name;
    // An invalid QVariant means that the setting is never written, which differs from a stored
    // path that turns out to be unusable.
    QVariant stored;
    bool videosExists;
    std::filesystem::path expected;
  };
  const std::vector<Case> cases{
      {"the project folder", QString::fromStdString(project.string()), true, project},
      {"a file instead of a folder", QString::fromStdString(aFile.string()), true, home / "Videos"},
      {"a folder that is gone", QString::fromStdString((project / "gone").string()), true, home / "Videos"},
      {"nothing stored", QVariant(), true, home / "Videos"},
      {"no Videos folder either", QVariant(), false, home},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All the cases share one home, so a Videos folder left by an earlier row would spoil the last
    // one, which expects none.
    std::filesystem::remove_all(home / "Videos");
    if (c.videosExists) std::filesystem::create_directories(home / "Videos");
    // A new settings file for each case, so that no stored folder carries over to the rows that
    // follow.
    UserDefaults defaults(makeTempDir("defaults") / "settings.json");
    if (c.stored.isValid()) defaults.set(QStringLiteral("defaultProjectFolder"), c.stored);
    const auto destination = ExportViewModel::defaultDestination(defaults);
    ASSERT_TRUE(destination);
    EXPECT_EQ(*destination, c.expected.lexically_normal());
    EXPECT_NE(*destination, std::filesystem::temp_directory_path());
  }
}

}  // namespace
}  // namespace kelvara::testing
