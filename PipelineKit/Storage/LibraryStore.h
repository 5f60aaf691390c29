#pragma once
// The library's rows (library_videos): the only writer of that table, and the reads the
// screens and the command-line tool make of it.
//
// Blocking: each operation is one access of the shared database queue (one immediate write
// transaction for the writes, one read-only access for the reads); call it on a worker and never
// from inside an access of the same queue. The screens follow the table through observeVideos,
// which sees every write made through this queue, by any store over it. No state of its own beside the queue, so
// any number of stores over one queue may be used from any threads. Database errors are the
// database layer's own (platform::DatabaseError and its subclasses), unchanged.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Executor.h"
#include "Platform/Database/DatabaseObservation.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "VideoEngine/ImportedVideo.h"

namespace kelvara {

class LibraryStore {
 public:
  /// The application's one database queue, migrated to the current schema. Never null.
  explicit LibraryStore(std::shared_ptr<platform::DatabaseQueue> dbQueue);

  /// Adds an imported file (`file` absolute) to the library and returns the video as stored.
  /// A row with that file path keeps its id, title and import time and takes the import's
  /// bookmark, duration, resolution and source identity and `language`; otherwise a new row
  /// gets the import's id, the file's stem as title and now as its import time.
  LibraryVideo addImportedVideo(const std::filesystem::path& file, const ImportedVideo& imported,
                                ContentLanguage language);

  /// Adds a file imported from the library screen as a new row: the import's id, `file`'s stem
  /// as title (display text when the name is not UTF-8), `resolvedFile` as its path, no spoken
  /// language yet, the poster "video_thumb.jpg" when `hasPoster`, now as its import time. The
  /// caller has checked containsFile; a second row with the import's id is refused by the
  /// database.
  LibraryVideo insertImportedVideo(const std::filesystem::path& file, const std::filesystem::path& resolvedFile,
                                   const ImportedVideo& imported, bool hasPoster);
  /// Whether a row has exactly this file path (text comparison, no resolving).
  bool containsFile(const std::filesystem::path& file);
  /// Removes the video's row; nothing when there is none. Its jobs, candidates and feedback go
  /// first (JobStore::clearAnalysis): their rows refer to it.
  void deleteVideo(const VideoID& id);

  /// Watches the table: videos() now and again after every commit that changed it, delivered as
  /// DatabaseQueue::observe() delivers (through `executor`). Lasts as long as the returned
  /// handle. A failure of the first read is thrown; a later one goes to onError and ends it.
  platform::DatabaseObservation observeVideos(std::function<void(std::vector<LibraryVideo>)> onChange,
                                              std::function<void(std::exception_ptr)> onError = {},
                                              platform::Executor executor = {});

  /// Every video, newest import first; rows that give no video (see
  /// LibraryVideoRecord::toLibraryVideo) are left out.
  std::vector<LibraryVideo> videos();
  /// The video with that id; none when there is no such row or it gives no video.
  std::optional<LibraryVideo> video(const VideoID& id);
  /// Stored id text → title, for the rows whose id text is one of `ids` (compared exactly; the
  /// list is bound as one parameter, and an empty list reads nothing).
  std::map<std::string, std::string> titles(const std::vector<std::string>& ids);

 private:
  std::shared_ptr<platform::DatabaseQueue> dbQueue_;
};

}  // namespace kelvara
