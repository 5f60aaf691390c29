/*
 * Stores and reads library_videos rows through the shared queue, one queue access per method. An
 * import fills a LibraryVideo, turns it into a record carrying the current time and inserts or
 * updates it; reads convert records back and drop those that give no video. Both import paths copy
 * the file's facts through takeImport, so they cannot drift apart on those fields. The list read
 * and the observation run the same function, so a screen sees one order and one filter from
 * either.
 */
#include "PipelineKit/Storage/LibraryStore.h"

#include <stdexcept>
#include <utility>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/Date.h"

namespace kelvara {

using platform::Database;

namespace {

constexpr std::string_view selectVideosNewestFirst = "SELECT * FROM library_videos ORDER BY imported_at DESC";
constexpr std::string_view countFilePath = "SELECT COUNT(*) FROM library_videos WHERE file_path = ?";
constexpr std::string_view deleteVideoRow = "DELETE FROM library_videos WHERE id = ?";
// The ids travel as one JSON array in a single bound parameter, so the statement text is the same
// for any number of ids and SQLite's limit on bound variables does not apply.
constexpr std::string_view selectTitles =
    "SELECT id, title FROM library_videos WHERE id IN (SELECT value FROM json_each(?))";

std::vector<LibraryVideo> videosIn(Database& db) {
  std::vector<LibraryVideo> out;
  for (const auto& row : platform::record::fetchAll<LibraryVideoRecord>(db, selectVideosNewestFirst)) {
    // A row that does not convert is skipped, so one unreadable row does not cost the caller the
    // rest of the list.
    if (auto video = row.toLibraryVideo()) out.push_back(std::move(*video));
  }
  return out;
}

// What an import found out about the file at `path`.
void takeImport(LibraryVideo& video, const std::filesystem::path& path, const ImportedVideo& imported) {
  video.filePath = path.string();
  video.bookmarkData = imported.bookmarkData;
  video.durationSeconds = imported.metadata.duration;
  video.resolution = imported.metadata.resolution;
  video.sourceIdentity = imported.sourceIdentity;
}

}  // namespace

LibraryStore::LibraryStore(std::shared_ptr<platform::DatabaseQueue> dbQueue) : dbQueue_(std::move(dbQueue)) {
  // Checked once here, because every other method dereferences the queue without a test.
  if (!dbQueue_) throw std::invalid_argument("LibraryStore: no database queue");
}

LibraryVideo LibraryStore::addImportedVideo(const std::filesystem::path& file, const ImportedVideo& imported,
                                            ContentLanguage language) {
  return dbQueue_->write([&](Database& db) {
    std::optional<LibraryVideo> existing;
    // The lookup and the insert or update share one write transaction, so no other writer can add
    // the same path in between. A row with the path that does not convert is passed over and the
    // search goes on; if none converts, the file is added as new.
    for (const auto& record : LibraryVideoRecord::fetchAll(db)) {
      if (record.filePath != file.string()) continue;
      existing = record.toLibraryVideo();
      if (existing) break;
    }
    // Starting from the stored video keeps whatever the import does not set, such as the id, title
    // and thumbnail path.
    LibraryVideo video = existing.value_or(LibraryVideo{});
    if (!existing) {
      video.id = imported.id;
      // The file's bytes stay in filePath and the bookmark; the title is text for people.
      video.title = platform::files::displayPath(file.stem());
    }
    takeImport(video, file, imported);
    video.contentLanguage = language;
    const auto record = LibraryVideoRecord::make(video, Date::now());
    if (existing) {
      auto kept = record;
      // The record was made with the current time, so the stored import time is put back;
      // otherwise importing a file again would move it to the top of the newest-first list.
      kept.importedAt = LibraryVideoRecord::fetchOne(db, record.id)->importedAt;
      kept.update(db);
    } else {
      record.insert(db);
    }
    return video;
  });
}

LibraryVideo LibraryStore::insertImportedVideo(const std::filesystem::path& file,
                                               const std::filesystem::path& resolvedFile,
                                               const ImportedVideo& imported, bool hasPoster) {
  LibraryVideo video;
  video.id = imported.id;
  // The title comes from the name as given, but the stored path is the resolved one, so
  // containsFile finds this row only when asked with the resolved path.
  video.title = platform::files::displayPath(file.stem());
  takeImport(video, resolvedFile, imported);
  if (hasPoster) video.thumbnailPath = "video_thumb.jpg";
  const auto record = LibraryVideoRecord::make(video, Date::now());
  dbQueue_->write([&](Database& db) { record.insert(db); });
  return video;
}

bool LibraryStore::containsFile(const std::filesystem::path& file) {
  return dbQueue_->read([&](Database& db) { return db.fetchValue<std::int64_t>(countFilePath, {file.string()}); })
             .value_or(0) > 0;
}

void LibraryStore::deleteVideo(const VideoID& id) {
  dbQueue_->write([&](Database& db) { db.execute(deleteVideoRow, {id.uuidString()}); });
}

platform::DatabaseObservation LibraryStore::observeVideos(std::function<void(std::vector<LibraryVideo>)> onChange,
                                                          std::function<void(std::exception_ptr)> onError,
                                                          platform::Executor executor) {
  return dbQueue_->observe<std::vector<LibraryVideo>>(videosIn, std::move(onChange), std::move(onError),
                                                       std::move(executor));
}

std::vector<LibraryVideo> LibraryStore::videos() { return dbQueue_->read(videosIn); }

std::optional<LibraryVideo> LibraryStore::video(const VideoID& id) {
  // Only the fetch runs inside the queue access; the conversion happens after it has been given
  // back.
  const auto record = dbQueue_->read([&](Database& db) { return LibraryVideoRecord::fetchOne(db, id.uuidString()); });
  if (!record) return std::nullopt;
  return record->toLibraryVideo();
}

std::map<std::string, std::string> LibraryStore::titles(const std::vector<std::string>& ids) {
  std::map<std::string, std::string> out;
  if (ids.empty()) return out;
  const std::string list = platform::json::write(platform::Json(ids), /*pretty=*/false);
  const auto rows = dbQueue_->read([&](Database& db) { return db.fetchAll(selectTitles, {list}); });
  for (const auto& row : rows) out.emplace(row.get<std::string>(std::size_t{0}), row.get<std::string>(std::size_t{1}));
  return out;
}

}  // namespace kelvara
