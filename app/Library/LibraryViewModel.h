#pragma once
// The library's view model: the project list (library_videos, newest import first) and its
// search, the selection the library wants shown, the last imported video, the video whose
// analysis is running (kept up to date from pipeline_jobs), and the clean-ups that clear a
// video's analysis before a new one or after a cancel.
//
// Contract
// - Created by QML (`LibraryViewModel {}`: it takes its services from the engine's AppServices
//   once they are ready) or by C++ (setServices); GUI thread only. Ids are exposed to QML as
//   upper-case UUID text, "" for none.
// - Database and file work runs on the application's workers (BackgroundWork); results come
//   back on the GUI thread. A result that a newer call superseded (an older project load) is
//   dropped. The callbacks of LibraryOperations run exactly once, later, on the GUI thread, also
//   when the model has gone by then (unless the application is quitting).
// - The clean-up (resetForReanalysis, cancelAnalysis): the video's render lock is tried first
//   and, when a render of the video holds it, the call fails with a clear error and changes
//   nothing; then one write deletes its candidates, pipeline_jobs and feedback rows (a failure
//   is reported before any file is touched); then every entry of its artifact folder except
//   "video_thumb.jpg" is removed, symbolic links as links (never what they point to), with the
//   lock held; a folder that is itself a symbolic link is refused. A failed removal is reported
//   after the rows are gone.
// - Logs ("LibraryViewModel"): "Failed to load projects: %s", "Reset video for re-analysis: %s",
//   "Cancelled analysis for video: %s", "Failed to derive restyle config for %s: %s" (error).

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/Database/DatabaseObservation.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/LibraryOperations.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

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

 Q_SIGNALS:
  void servicesChanged();
  void projectsChanged();
  void searchTextChanged();
  void selectedProjectChanged();
  void lastImportedVideoIdChanged();
  void activeProcessingVideoIdChanged();

 private:
  void clearAnalysis(const LibraryVideo& video, const char* logLine, Completion done);
  void applyActiveProcessing(std::optional<VideoID> id);

  ServiceHandles services_;
  std::vector<LibraryVideo> projects_;
  QString searchText_;
  std::optional<VideoID> selectedProject_;
  std::optional<VideoID> lastImportedVideoId_;
  std::optional<VideoID> activeProcessingVideoId_;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t servicesGeneration_ = 0;
  std::unique_ptr<platform::DatabaseObservation> activeObservation_;
  // Last: a delivery never meets a member that is gone. The observation start is the model's
  // own; the completions belong to the callers, who guard their own state.
  BackgroundWork background_;
  BackgroundWork completions_{BackgroundWork::Delivery::always};
};

}  // namespace kelvara
