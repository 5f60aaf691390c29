#pragma once
// The blocking half of the storage screen: measuring the artifact folders, reading the library
// titles that name them, and removing a video's rendered clips. StorageViewModel runs these on
// its worker; nothing here touches Qt or the GUI thread.
//
// What counts as a video's artifact folder, and its size, is the store's storageUsage(): a real
// folder (never a symbolic link) named with a video id's upper-case text; anything else there is
// not an analysis and is neither listed nor ever deleted. Sizes count the files of the tree, not
// the folders (an empty folder is 0), links as themselves, never followed.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PipelineKit/Storage/ArtifactStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Identifiers.h"

namespace kelvara::storage {

/// One scan: the artifact folders in the order the file system lists them, and the titles of
/// those of them that have a library row.
struct StorageScan {
  std::vector<ArtifactStore::StorageUsageEntry> entries;
  /// library_videos.id (upper-case id text) → title, for the scanned ids that have a row.
  std::map<std::string, std::string> titles;
  /// The title read failed: `titles` is empty and no folder may be called an orphan.
  bool titleReadFailed = false;
};

/// The store's storageUsage(), then the library's titles for their ids (one read). A failed title read is logged at
/// error level to the "App" logger as "Storage: failed to read library titles: %s" (once per
/// scan) and reported through titleReadFailed; a missing database counts as a failed read.
StorageScan scanStorage(const ArtifactStore& store, const std::shared_ptr<platform::DatabaseQueue>& database);

/// Removes the video's rendered clips and their thumbnails: the direct entries of its folder
/// whose names begin "render_" or "thumb_", except "render_settings.json" (the video's chosen
/// style, which a later re-render needs). Keeps the stills ("vstill_…"), the analysis and every
/// other file. A missing folder is no error and nothing is created. Holds the video's render
/// lock while it removes, so it waits for a render of that video that is writing those files.
/// Throws std::system_error when the folder is not a real folder (ELOOP for a link) or an entry
/// cannot be removed; entries removed before the failure stay removed.
void removeRenderOutputs(const ArtifactStore& store, const VideoID& videoId);

}  // namespace kelvara::storage
