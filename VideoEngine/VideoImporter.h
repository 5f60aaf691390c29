#pragma once
// Turns a file the user chose into an ImportedVideo: file checks, codec validation, media
// facts, a bookmark, the source file's identity and a new VideoID.
//
// Stateless and thread-safe: any number of imports may run at once. Blocking (it reads the
// file's headers and first packets): call it on a worker thread; I/O is interrupted when the
// calling task is cancelled (kelvara::CancellationError). A failed import leaves nothing
// behind and never modifies the source file.
//
// Errors, in the order the steps run: VideoImportError::fileNotFound (also when the file's size
// and dates cannot be read) / fileNotAccessible; every UnsupportedCodecError, and
// platform::MediaError when the file is not readable media (from validation); every
// MetadataExtractionError; VideoImportError::bookmarkCreationFailed. The size and dates are read
// with the first check, so a file that vanishes later in the import ends it with one of these.

#include <filesystem>

#include "VideoEngine/ImportedVideo.h"

namespace kelvara {

class VideoImporter {
 public:
  ImportedVideo importVideo(const std::filesystem::path& url) const;
};

/// The last path component as a file URL gives it ("b" for "/a/b/"), as display text: it names
/// the file in the source identity and the logs, which hold UTF-8 (platform::files::displayPath).
std::string lastPathComponent(const std::filesystem::path& path);

}  // namespace kelvara
