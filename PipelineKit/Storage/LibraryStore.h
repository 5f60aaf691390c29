#pragma once
// The library's rows (library_videos): the only writer of that table, and the reads the
// screens and the command-line tool make of it.
//
// Blocking: each operation is one access of the shared database queue (one immediate write
// transaction for addImportedVideo, one read-only access for the others); call it on a worker
// and never from inside an access of the same queue. No state of its own beside the queue, so
// any number of stores over one queue may be used from any threads. Database errors are the
// database layer's own (platform::DatabaseError and its subclasses), unchanged.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
