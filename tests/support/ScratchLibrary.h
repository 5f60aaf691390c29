#pragma once
// A library on disk for the screens' tests: a migrated SQLite file and an artifact folder in a
// fresh scratch folder, with helpers that seed videos, jobs, candidates, feedback rows and
// artifact files the way the pipeline leaves them. Tests only; one thread at a time.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Date.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {

struct ScratchLibrary {
  std::filesystem::path folder = makeTempDir("library");
  std::shared_ptr<platform::DatabaseQueue> database = [this] {
    auto queue = platform::DatabaseQueue::open(folder / "kelvara.sqlite");
    DatabaseManager::migrator().migrate(*queue);
    return queue;
  }();
  std::shared_ptr<JobStore> jobStore = std::make_shared<JobStore>(database);
  std::shared_ptr<const ArtifactStore> artifacts = std::make_shared<const ArtifactStore>(folder / "artifacts");

  /// A library row; `importedAt` in seconds since the reference date orders the list.
  LibraryVideo addVideo(const std::string& title, double importedAt = 700000000,
                        std::optional<ContentLanguage> language = std::nullopt) {
    LibraryVideo v;
    v.id = VideoID::random();
    v.title = title;
    v.filePath = (folder / (title + ".mp4")).string();
    v.durationSeconds = 600;
    v.contentLanguage = language;
    database->write([&](platform::Database& db) {
      LibraryVideoRecord::make(v, *Date::fromTimeIntervalSinceReferenceDate(importedAt)).insert(db);
    });
    return v;
  }

  PipelineJob addJob(const LibraryVideo& v, JobStatus status) {
    const PipelineJob job = jobStore->createJob(v);
    if (status != JobStatus::pending) jobStore->updateJob(job.id, status);
    return *jobStore->fetchJob(job.id);
  }

  /// A candidate row; with `rendered` it gets a render path, whose file is written when
  /// `withFile` (the way the Render pass leaves a clip).
  ClipID addCandidate(const LibraryVideo& v, std::int64_t quality, double start, bool rendered = true,
                      bool withFile = true) {
    const ClipID clip = ClipID::random();
    CandidateRecord r;
    r.id = clip.uuidString();
    r.videoId = v.id.uuidString();
    r.startSeconds = start;
    r.endSeconds = start + 30;
    r.stage = rendered ? "rendered" : "evaluated";
    r.source = "localBasic";
    r.qualityScore = quality;
    r.createdAt = r.updatedAt = "2025-03-01T14:05:09Z";
    if (rendered) {
      const auto path = artifacts->url(ArtifactStore::FileName::render(clip), v.id);
      r.renderPath = path.string();
      if (withFile) writeFile(path, "mp4");
    }
    database->write([&](platform::Database& db) { r.insert(db); });
    return clip;
  }

  void addFeedback(const LibraryVideo& v) {
    database->write([&](platform::Database& db) {
      db.execute("INSERT INTO feedback (video_id, clip_id, action, created_at) VALUES (?, ?, 'liked', ?)",
                 {platform::DatabaseValue(v.id.uuidString()), platform::DatabaseValue(ClipID::random().uuidString()),
                  platform::DatabaseValue("2025-03-01T14:05:09Z")});
    });
  }

  /// Rows of `table` that belong to the video.
  std::int64_t rowCount(const char* table, const LibraryVideo& v) {
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE video_id = ?";
    return database->read([&](platform::Database& db) {
      return db.fetchValue<std::int64_t>(sql, {platform::DatabaseValue(v.id.uuidString())}).value_or(-1);
    });
  }

  /// A file in the video's artifact folder.
  std::filesystem::path addArtifact(const LibraryVideo& v, const std::string& name, const std::string& content = "x") {
    const auto path = artifacts->directory(v.id) / name;
    writeFile(path, content);
    return path;
  }

  static void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
  }
};

}  // namespace kelvara::testing
