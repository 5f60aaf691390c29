#pragma once
// A seeded data folder for the storage screen's tests, on real folders and a real SQLite file:
//
//   <root>/Kelvara/db/kelvara.sqlite     migrated; rows for the two library videos
//   <root>/Kelvara/artifacts/
//     <LIBRARY-A>/   analysis, render_settings.json, two rendered clips (one a leftover
//                    ".tmp"), thumbnails, a still, and two render-named links that point outside
//     <LIBRARY-B>/   a small analysis and one rendered clip
//     <ORPHAN>/      an analysis without a library row, a nested folder, a link to outside
//     <lower-case id>/   a folder the store would never address (not an analysis)
//     <LINKED-ID>    a symbolic link, named as a video id, to the outside folder
//     notes.txt  cache/  .hidden/   a stray file, a folder with another name, a hidden one
//   <root>/outside/  the user's own files the links point at; no operation may change them
//
// Tests only; GUI thread.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>

#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Identifiers.h"
#include "app/Settings/Storage/StorageViewModel.h"
#include "app/Shell/ServiceHandles.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

namespace fs = std::filesystem;

inline void writeBytes(const fs::path& file, std::size_t count, char fill = 'x') {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << std::string(count, fill);
}

/// Every entry below `folder` (links not followed): relative path → "link:<target>", "dir" or
/// the file's bytes. Two equal snapshots mean nothing there changed.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const auto rel = fs::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      out[rel] = "link:" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[rel] = "dir";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

/// Direct entry names of a folder.
inline std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
  return out;
}

struct SeededDataFolder {
  fs::path root = makeTempDir("storage");
  fs::path base = root / "Kelvara" / "artifacts";
  fs::path outside = root / "outside";
  std::shared_ptr<platform::DatabaseQueue> database;
  std::shared_ptr<const ArtifactStore> store = std::make_shared<ArtifactStore>(base);

  VideoID libraryA = VideoID::random();
  VideoID libraryB = VideoID::random();
  VideoID orphan = VideoID::random();
  VideoID linkedId = VideoID::random();  ///< the id a symbolic link in the base folder is named after
  VideoID lowerCaseId = VideoID::random();
  ClipID clip1 = ClipID::random();
  ClipID clip2 = ClipID::random();

  fs::path folderA() const { return base / libraryA.uuidString(); }
  fs::path folderB() const { return base / libraryB.uuidString(); }
  fs::path folderOrphan() const { return base / orphan.uuidString(); }
  fs::path folderLowerCase() const {
    std::string name = lowerCaseId.uuidString();
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return base / name;
  }

  SeededDataFolder() {
    // The user's own files, outside the data folder.
    writeBytes(outside / "precious.mp4", 9000, 'p');
    writeBytes(outside / "render_x.mp4", 5000, 'r');
    writeBytes(outside / "thumb_y.jpg", 700, 't');
    writeBytes(outside / "nested" / "keep.txt", 10, 'k');

    const std::string c1 = clip1.uuidString();
    const std::string c2 = clip2.uuidString();
    // Library video A: analysis, style, renders, thumbnails, a still.
    writeBytes(folderA() / "pass1_metadata.json", 1200);
    writeBytes(folderA() / "pass2_transcript.json", 30000);
    writeBytes(folderA() / "pass3_candidates.json", 8000);
    writeBytes(folderA() / "render_settings.json", 300);
    writeBytes(folderA() / "clip_edits.json", 200);
    writeBytes(folderA() / ("crop_track_" + c1 + ".json"), 4000);
    writeBytes(folderA() / ("render_" + c1 + ".mp4"), 250000);
    writeBytes(folderA() / ("render_" + c2 + ".tmp.mp4"), 120000);
    writeBytes(folderA() / ("thumb_" + c1 + ".jpg"), 15000);
    writeBytes(folderA() / ("vstill_" + c1 + ".jpg"), 22000);
    writeBytes(folderA() / "audio.m4a", 60000);
    // Render-named links pointing outside: removing them must never reach their targets.
    fs::create_symlink(outside / "precious.mp4", folderA() / "render_link.mp4");
    fs::create_directory_symlink(outside / "nested", folderA() / "thumb_folder");

    // Library video B: small.
    writeBytes(folderB() / "pass1_metadata.json", 900);
    writeBytes(folderB() / ("render_" + c2 + ".mp4"), 40000);

    // The orphan: analysis and a nested folder, plus a link to outside.
    writeBytes(folderOrphan() / "pass2_transcript.json", 70000);
    writeBytes(folderOrphan() / "captions" / "a.json", 3000);
    writeBytes(folderOrphan() / "captions" / "b.json", 3000);
    fs::create_directory_symlink(outside, folderOrphan() / "linked-outside");

    // Not analyses.
    writeBytes(folderLowerCase() / "pass1_metadata.json", 500);
    fs::create_directory_symlink(outside, base / linkedId.uuidString());
    writeBytes(base / "notes.txt", 100);
    writeBytes(base / "cache" / "x.bin", 100);
    writeBytes(base / ".hidden" / "y.bin", 100);

    fs::create_directories(root / "Kelvara" / "db");
    database = platform::DatabaseQueue::open(root / "Kelvara" / "db" / "kelvara.sqlite");
    DatabaseManager::migrator().migrate(*database);
    database->write([&](platform::Database& db) {
      for (const auto& [id, title] : {std::pair{libraryA, "Interview with the Mayor"}, std::pair{libraryB, "Podcast “Late Night” #12"}}) {
        LibraryVideoRecord row;
        row.id = id.uuidString();
        row.title = title;
        row.filePath = (root / "videos" / (id.uuidString() + ".mp4")).string();
        row.importedAt = "2026-12-01T10:00:00Z";
        row.insert(db);
      }
    });
  }

  ServiceHandles services() const {
    ServiceHandles handles;
    handles.database = database;
    handles.artifactStore = store;
    return handles;
  }
};

/// Bytes allocated on disk for a folder tree as du(1) counts them (links not followed).
inline std::int64_t duBytes(const fs::path& folder) {
  const auto result = runProcess({"/usr/bin/du", "-s", "--block-size=1", folder.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return std::stoll(result.out);
}

/// Runs load() (or lets an action's own reload run) and waits until a load's result was applied.
inline bool waitForLoad(StorageViewModel& model, const std::function<void()>& start, int timeoutMs = 10000) {
  int finished = 0;
  const auto connection = QObject::connect(&model, &StorageViewModel::loadFinished, [&] { ++finished; });
  start();
  const bool ok = QTest::qWaitFor([&] { return finished > 0; }, timeoutMs);
  QObject::disconnect(connection);
  return ok;
}

}  // namespace kelvara::testing
