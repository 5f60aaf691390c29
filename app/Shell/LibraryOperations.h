#pragma once
// What the detail pane asks of the library's view model: the clean-ups before a new analysis or
// after a cancel, the rendered-clip count for a restyle, a reload of the list, and the video
// whose analysis is running. The library model (Kelvara.Library) implements it; the shell finds
// it on the QObject it was handed (qobject_cast), so the shell does not depend on the library.
//
// Contract
// - Every call is made on the GUI thread and returns at once; the work runs on a worker and the
//   callback runs later on the GUI thread, exactly once, never inside the call. A callback is
//   delivered even when the library model has gone in the meantime (it guards its own receiver).
// - An error is handed over as an exception_ptr (null for success); its text for people is
//   platform::localizedDescription(error).
// - The object also has the notify signal activeProcessingVideoIdChanged().

#include <QtPlugin>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

class LibraryOperations {
 public:
  using Completion = std::function<void(std::exception_ptr)>;

  virtual ~LibraryOperations() = default;

  /// Reloads the project list; never fails (a failed read is logged and keeps the old list).
  virtual void loadProjects(std::function<void()> done) = 0;
  /// Deletes the video's candidates, jobs and feedback rows, then its analysis files (the
  /// poster "video_thumb.jpg" stays).
  virtual void resetForReanalysis(const LibraryVideo& video, Completion done) = 0;
  /// The same clean-up after a cancelled run.
  virtual void cancelAnalysis(const LibraryVideo& video, Completion done) = 0;
  /// The number of the video's clips with a render, none for zero or a failed read.
  virtual void renderedClipCount(const VideoID& videoId, std::function<void(std::optional<std::int64_t>)> done) = 0;
  /// The video whose analysis is running (or being paused), none when no analysis runs.
  virtual std::optional<VideoID> activeProcessingVideo() const = 0;
};

}  // namespace kelvara

#define KelvaraLibraryOperations_iid "com.kelvaraworks.LibraryOperations"
Q_DECLARE_INTERFACE(kelvara::LibraryOperations, KelvaraLibraryOperations_iid)
