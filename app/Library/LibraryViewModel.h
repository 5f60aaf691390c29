#pragma once
// The library's view model: the project list (library_videos, newest import first, following
// the table as it changes) and its search, the selection the library wants shown, the import of
// files and its notices, the video whose analysis is running (kept up to date from
// pipeline_jobs), the clean-ups that clear a video's analysis before a new one or after a
// cancel, and the deletion of a video with everything that belongs to it.
//
// Contract
// - Created by QML (`LibraryViewModel {}`: it takes its services from the engine's AppServices
//   once they are ready) or by C++ (setServices); GUI thread only. Ids are exposed to QML as
//   upper-case UUID text, "" for none.
// - Database and file work runs on the application's workers (BackgroundWork); results come
//   back on the GUI thread. A result that a newer call superseded (an older project load) is
//   dropped. The callbacks of LibraryOperations, deleteVideo and importVideos run exactly once,
//   later, on the GUI thread; those of LibraryOperations and deleteVideo also when the model
//   has gone by then (unless the application is quitting).
// - The list follows the table through the database's value observation, so a row written by
//   any store over the same queue reaches it without a reload; loadProjects reads it at once.
// - The clean-up (resetForReanalysis, cancelAnalysis): the video's render lock is tried first
//   and, when a render of the video holds it, the call fails with a clear error and changes
//   nothing; then one write deletes its candidates, pipeline_jobs and feedback rows (a failure
//   is reported before any file is touched); then every entry of its artifact folder except
//   "video_thumb.jpg" is removed, symbolic links as links (never what they point to), with the
//   lock held; a folder that is itself a symbolic link is refused. A failed removal is reported
//   after the rows are gone.
// - deleteVideo: refused with a clear error, changing nothing, while the video's run is live or
//   its job is running or pausing (a run would go on writing rows and files of a video that is
//   gone); the run is kept from starting until the delete is over. Otherwise the clean-up
//   above, then the library row, then the whole folder, poster included; the steps before a
//   failing one stay done. The list is reloaded in every case, then the error (or null) is
//   handed over; it is also logged.
// - importVideos: calls are queued and run one after another, so a file given to two calls is
//   tested against the rows of the earlier call and inserted once; isImporting stays true until
//   the last queued call has finished. Per file, in order: the duplicate test on the resolved
//   path, the import, the folder, the poster, the row. A failed file is logged and leaves
//   nothing behind (its folder is removed); a failed poster only leaves the video without one.
//   At the end of each call: the list is reloaded, lastImportedVideoId is the first video the
//   call inserted (or none), and skipped duplicates replace the notice.

#include <QObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/Executor.h"
#include "Platform/Database/DatabaseObservation.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/LibraryOperations.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

/// Where the video's poster is: "video_thumb.jpg" in its folder under the default artifact
/// folder, none when the row records no poster. Built from the id alone (the row's text is never
/// a path) and without touching the disk; a missing file is the thumbnail view's concern.
std::optional<std::filesystem::path> posterURL(const LibraryVideo& video);

class LibraryViewModel : public QObject, public QQmlParserStatus, public LibraryOperations {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus kelvara::LibraryOperations)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// Every project (LibraryVideoItem elements), newest import first.
  Q_PROPERTY(QVariantList projects READ projectList NOTIFY projectsChanged)
  /// The projects whose title contains the search text (LibraryVideoItem elements).
  Q_PROPERTY(QVariantList filteredProjects READ filteredProjectList NOTIFY projectsChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
  Q_PROPERTY(QString selectedProject READ selectedProjectText WRITE setSelectedProjectText NOTIFY selectedProjectChanged)
  Q_PROPERTY(QString lastImportedVideoId READ lastImportedVideoIdText NOTIFY lastImportedVideoIdChanged)
  Q_PROPERTY(QString activeProcessingVideoId READ activeProcessingVideoIdText NOTIFY activeProcessingVideoIdChanged)
  Q_PROPERTY(bool isImporting READ isImporting NOTIFY isImportingChanged)
  /// The "Already in library" alert's text, "" for none; the sidebar sets it back to "".
  Q_PROPERTY(QString duplicateImportNotice READ duplicateImportNoticeText WRITE setDuplicateImportNoticeText NOTIFY duplicateImportNoticeChanged)
  /// The "Delete Video?" alert is up for videoToDelete (a LibraryVideoItem, or undefined).
  Q_PROPERTY(bool showDeleteConfirmation READ showDeleteConfirmation WRITE setShowDeleteConfirmation NOTIFY deleteConfirmationChanged)
  Q_PROPERTY(QVariant videoToDelete READ videoToDeleteItem NOTIFY deleteConfirmationChanged)

 public:
  explicit LibraryViewModel(QObject* parent = nullptr);
  ~LibraryViewModel() override;

  const ServiceHandles& services() const { return services_; }
  /// Starts watching pipeline_jobs for the active analysis (on a worker) and loads the list.
  void setServices(const ServiceHandles& services);

  const std::vector<LibraryVideo>& projects() const { return projects_; }
  /// Title contains the search text, case-insensitively (Unicode case folding); all projects
  /// for an empty search; in list order.
  std::vector<LibraryVideo> filteredProjects() const;
  QString searchText() const { return searchText_; }
  void setSearchText(const QString& text);
  const std::optional<VideoID>& selectedProject() const { return selectedProject_; }
  void setSelectedProject(const std::optional<VideoID>& id);
  const std::optional<VideoID>& lastImportedVideoId() const { return lastImportedVideoId_; }
  void setLastImportedVideoId(const std::optional<VideoID>& id);
  const std::optional<VideoID>& activeProcessingVideoId() const { return activeProcessingVideoId_; }
  bool isImporting() const { return pendingImports_ > 0; }
  const std::optional<std::string>& duplicateImportNotice() const { return duplicateImportNotice_; }
  void setDuplicateImportNotice(const std::optional<std::string>& notice);
  /// The video the delete alert asks about; kept after the alert closes until replaced.
  const std::optional<LibraryVideo>& videoToDelete() const { return videoToDelete_; }
  void setVideoToDelete(const std::optional<LibraryVideo>& video);
  bool showDeleteConfirmation() const { return showDeleteConfirmation_; }
  void setShowDeleteConfirmation(bool show);

  /// Imports the files (local paths, in order); `done` runs once the call's results are applied.
  void importVideos(std::vector<std::filesystem::path> files, std::function<void()> done = {});
  /// From QML: the dropped or chosen file URLs (non-local ones are skipped and logged).
  Q_INVOKABLE void importVideos(const QList<QUrl>& urls);
  /// Deletes the video with everything that belongs to it; `done` gets the error or null.
  void deleteVideo(const LibraryVideo& video, Completion done = {});
  /// From QML: the same for the listed video with that id.
  Q_INVOKABLE void deleteProject(const QString& id);

  // Made by QML without services: they come from the engine's AppServices once ready.
  void classBegin() override {}
  void componentComplete() override;

  /// From QML: reloads the list (results arrive through projectsChanged).
  Q_INVOKABLE void reloadProjects();
  /// The same, under the name the main navigation calls when it takes a new model.
  Q_INVOKABLE void loadProjects() { reloadProjects(); }

  // LibraryOperations.
  void loadProjects(std::function<void()> done) override;
  void resetForReanalysis(const LibraryVideo& video, Completion done) override;
  void cancelAnalysis(const LibraryVideo& video, Completion done) override;
  void renderedClipCount(const VideoID& videoId, std::function<void(std::optional<std::int64_t>)> done) override;
  std::optional<VideoID> activeProcessingVideo() const override { return activeProcessingVideoId_; }

  QVariantList projectList() const;
  QVariantList filteredProjectList() const;
  QString selectedProjectText() const;
  void setSelectedProjectText(const QString& text);
  QString lastImportedVideoIdText() const;
  QString activeProcessingVideoIdText() const;
  QString duplicateImportNoticeText() const;
  void setDuplicateImportNoticeText(const QString& text);
  QVariant videoToDeleteItem() const;

 Q_SIGNALS:
  void servicesChanged();
  void projectsChanged();
  void searchTextChanged();
  void selectedProjectChanged();
  void lastImportedVideoIdChanged();
  void activeProcessingVideoIdChanged();
  void isImportingChanged();
  void duplicateImportNoticeChanged();
  void deleteConfirmationChanged();

 private:
  void clearAnalysis(const LibraryVideo& video, const char* logLine, Completion done);
  void applyActiveProcessing(std::optional<VideoID> id);
  void applyProjects(std::vector<LibraryVideo> videos);
  void setProjects(std::vector<LibraryVideo> videos);
  void refilter(bool listChanged);
  // Starts an observation on a worker (its first read must not hold up the GUI) and keeps its
  // handle in `slot`, unless the services changed meanwhile.
  void startObservation(std::function<platform::DatabaseObservation(platform::Executor)> start,
                        std::unique_ptr<platform::DatabaseObservation> LibraryViewModel::*slot, const char* failure);

  ServiceHandles services_;
  std::vector<LibraryVideo> projects_;
  std::vector<QString> foldedTitles_;         // projects_' titles, case-folded
  std::vector<std::size_t> filteredIndexes_;  // of projects_ matching searchText_
  QVariantList filteredList_;                 // those, as QML reads them
  QString searchText_;
  std::optional<VideoID> selectedProject_;
  std::optional<VideoID> lastImportedVideoId_;
  std::optional<VideoID> activeProcessingVideoId_;
  std::optional<std::string> duplicateImportNotice_;
  std::optional<LibraryVideo> videoToDelete_;
  bool showDeleteConfirmation_ = false;
  int pendingImports_ = 0;
  std::uint64_t importsStarted_ = 0;
  std::uint64_t importsEnded_ = 0;
  std::map<std::uint64_t, std::function<void()>> finishedImports_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t servicesGeneration_ = 0;
  std::unique_ptr<platform::DatabaseObservation> activeObservation_;
  std::unique_ptr<platform::DatabaseObservation> libraryObservation_;
  // Last: a delivery never meets a member that is gone. The observation start is the model's
  // own; the completions belong to the callers, who guard their own state.
  BackgroundWork background_;
  BackgroundWork imports_{BackgroundWork::Order::serial};
  BackgroundWork completions_{BackgroundWork::Delivery::always};
};

}  // namespace kelvara
