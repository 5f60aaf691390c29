#pragma once
// The detail pane's state and flows: which page the pane shows for the selected library video
// (routeFor over this state), the options of the run the processing screen shows, a pending
// re-analysis waiting for confirmation, the clips handed to the export screen, a request to show
// a video's options page again, and the three alerts. ContentRouter.qml draws it.
//
// Contract
// - GUI thread only. Every database, file and orchestrator call runs on the application's
//   workers (BackgroundWork, dropped with the model); its result comes back on the GUI thread
//   and is applied only while it is still current:
//   * a job load applies when it is the newest load and its video is still the selected one
//     (a late result for an earlier selection never replaces the current one);
//   * an export list applies only while the video it was read for is still selected.
// - Flows for one video never interleave: while a flow that waits (re-analysis, language
//   recovery, restyle, cancel) runs for a video, every other flow request for that video,
//   including a plain start, is ignored. flowFinished(videoId) is signalled when one ends.
// - The library view model is found through LibraryOperations on the object handed in; without
//   one the flows behave as "library not available" (no reset, no rendered-clip count, cancel
//   refused with its alert text). Without an orchestrator in the services a cancel goes straight
//   to the clean-up.
// - Listens to AppNotificationCenter::defaultCenter() for "export", "reanalyzeVideo",
//   "restyleVideo" and "pipelineCompleted" while it exists.
// - Logs nothing of its own; the services log their steps.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Identifiers.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PipelineJob.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/ContentRouter/DetailRoute.h"
#include "app/Shell/ContentRouter/ProcessingStartMode.h"
#include "app/Shell/ContentRouter/ReconfigureContext.h"
#include "app/Shell/ContentRouter/RunOptions.h"
#include "app/Shell/LibraryOperations.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

/// A re-analysis waiting for the user's confirmation.
struct PendingReanalyze {
  Uuid id = Uuid::random();
  LibraryVideo video;
  AnalysisStartRequest options;
};

class ContentRouterModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// Upper-case UUID text of the selection, "" for none.
  Q_PROPERTY(QString selectedVideoId READ selectedVideoIdText WRITE setSelectedVideoIdText NOTIFY selectionChanged)
  /// The library's list (LibraryVideoItem elements).
  Q_PROPERTY(QVariantList videos READ videosList WRITE setVideosList NOTIFY videosChanged)
  Q_PROPERTY(QObject* libraryViewModel READ libraryViewModel WRITE setLibraryViewModel NOTIFY libraryViewModelChanged)
  Q_PROPERTY(QString pageName READ pageNameText NOTIFY stateChanged)
  /// The selected video's LibraryVideoItem, or undefined when the pane shows no video.
  Q_PROPERTY(QVariant currentVideo READ currentVideo NOTIFY stateChanged)
  /// The title of another video being analysed, "" for none.
  Q_PROPERTY(QString blockedBy READ blockedByText NOTIFY stateChanged)
  Q_PROPERTY(QVariantMap processingOptions READ processingOptionsMap NOTIFY stateChanged)
  Q_PROPERTY(int exportCandidateCount READ exportCandidateCount NOTIFY stateChanged)
  /// The export screen's clips (an ExportCandidateList).
  Q_PROPERTY(QVariant exportCandidates READ exportCandidatesValue NOTIFY stateChanged)
  Q_PROPERTY(bool reanalyzeConfirmShown READ reanalyzeConfirmShown NOTIFY stateChanged)
  Q_PROPERTY(QString reanalyzeError READ reanalyzeErrorText NOTIFY stateChanged)
  Q_PROPERTY(QString cancelError READ cancelErrorText NOTIFY stateChanged)
  Q_PROPERTY(QString reanalyzeConfirmTitle READ reanalyzeConfirmTitle CONSTANT)
  Q_PROPERTY(QString reanalyzeConfirmMessage READ reanalyzeConfirmMessage CONSTANT)
  Q_PROPERTY(QString reanalyzeFailedTitle READ reanalyzeFailedTitle CONSTANT)
  Q_PROPERTY(QString cancelFailedTitle READ cancelFailedTitle CONSTANT)

 public:
  explicit ContentRouterModel(QObject* parent = nullptr);
  ~ContentRouterModel() override;

  // Made by QML without services: they come from the engine's AppServices once ready.
  void classBegin() override {}
  void componentComplete() override;

  // Inputs.
  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);
  const std::optional<VideoID>& selectedVideoId() const { return selectedVideoId_; }
  /// A change runs the selection task (handleSelectionChange).
  void setSelectedVideoId(const std::optional<VideoID>& id);
  const std::vector<LibraryVideo>& videos() const { return videos_; }
  void setVideos(std::vector<LibraryVideo> videos);
  QObject* libraryViewModel() const { return libraryObject_.data(); }
  void setLibraryViewModel(QObject* model);

  // State.
  const std::optional<PipelineJob>& latestJob() const { return latestJob_; }
  bool isLoadingJob() const { return isLoadingJob_; }
  const std::optional<VideoID>& processingVideoId() const { return processingVideoId_; }
  const RunOptions& runOptions() const { return runOptions_; }
  ProcessingStartMode processingMode() const { return processingMode_; }
  bool showExport() const { return showExport_; }
  const std::vector<Candidate>& exportCandidates() const { return exportCandidates_; }
  const std::optional<ReconfigureContext>& reconfigure() const { return reconfigure_; }
  const std::optional<PendingReanalyze>& pendingReanalyze() const { return pendingReanalyze_; }
  bool showReanalyzeConfirm() const { return showReanalyzeConfirm_; }
  const std::optional<std::string>& reanalyzeError() const { return reanalyzeError_; }
  const std::optional<std::string>& cancelError() const { return cancelError_; }

  // Decisions.
  DetailRoute route() const;
  /// The selected element of `videos`, if any.
  std::optional<LibraryVideo> currentLibraryVideo() const;
  bool isProcessing(const VideoID& videoId) const;
  std::optional<std::string> blockedByTitle() const;
  /// True while an export list is being read.
  bool isLoadingExport() const { return exportReads_ > 0; }
  /// True while a flow that waits runs for the video.
  bool flowRunning(const VideoID& videoId) const { return busyVideos_.contains(videoId); }

  // Job load and selection task.
  /// Loads the video's most relevant job into latestJob (isLoadingJob around it); `then` runs on
  /// the GUI thread once this load has finished, applied or superseded. None: latestJob := none.
  void loadLatestJob(const std::optional<VideoID>& videoId, std::function<void()> then = {});
  void handleSelectionChange();

  // Flows.
  void startProcessing(const LibraryVideo& video, const AnalysisStartRequest& request);
  void requestReanalyze(const LibraryVideo& video, const AnalysisStartRequest& request);
  void performReanalyze(const PendingReanalyze& record);
  void recoverWithLanguage(const LibraryVideo& video, ContentLanguage language);
  void startRestyle(const LibraryVideo& video, const RestyleRequest& request);
  void cancelProcessing(const LibraryVideo& video);
  void presentExport(const QStringList& clipIds);

  // Alerts and the pages' other callbacks (also for QML).
  /// "Re-analyze" in the confirmation: runs the presented re-analysis.
  Q_INVOKABLE void confirmReanalyze();
  /// "Cancel" in the confirmation: the pending re-analysis is dropped.
  Q_INVOKABLE void declineReanalyze();
  Q_INVOKABLE void dismissReanalyzeError();
  Q_INVOKABLE void dismissCancelError();
  /// The options pages' onCancel.
  Q_INVOKABLE void cancelReconfigure();
  /// The export screen's onBack.
  Q_INVOKABLE void exportBack();

  // The pages' callbacks from QML. Options are a map with the keys of processingOptions (enum
  // values as their raw texts); a missing key keeps the page default. The video is the selected
  // one, or for the page without a video the list element named by "videoId".
  Q_INVOKABLE void startProcessingFromPage(const QVariantMap& options);
  Q_INVOKABLE void requestReanalyzeFromPage(const QVariantMap& options);
  Q_INVOKABLE void restyleFromPage(const QVariantMap& options);
  Q_INVOKABLE void cancelFromPage();
  Q_INVOKABLE void recoverWithLanguageFromPage(const QString& language);

  // QML views of the state.
  QString selectedVideoIdText() const;
  void setSelectedVideoIdText(const QString& text);
  QVariantList videosList() const;
  void setVideosList(const QVariantList& list);
  QString pageNameText() const { return QString::fromUtf8(pageName(route())); }
  QVariant currentVideo() const;
  QString blockedByText() const { return QString::fromStdString(blockedByTitle().value_or("")); }
  QVariantMap processingOptionsMap() const;
  int exportCandidateCount() const { return static_cast<int>(exportCandidates_.size()); }
  QVariant exportCandidatesValue() const;
  bool reanalyzeConfirmShown() const { return showReanalyzeConfirm_ && pendingReanalyze_.has_value(); }
  QString reanalyzeErrorText() const { return QString::fromStdString(reanalyzeError_.value_or("")); }
  QString cancelErrorText() const { return QString::fromStdString(cancelError_.value_or("")); }
  static QString reanalyzeConfirmTitle();
  static QString reanalyzeConfirmMessage();
  static QString reanalyzeFailedTitle();
  static QString cancelFailedTitle();

 Q_SIGNALS:
  void servicesChanged();
  void selectionChanged();
  void videosChanged();
  void libraryViewModelChanged();
  /// Any state the pane or its alerts show.
  void stateChanged();
  void flowFinished(const QString& videoId);

 private:
  struct JobLoad;

  LibraryOperations* library() const;
  void onNotification(const QString& name, const QVariant& object, const QVariantMap& userInfo);
  void finishLoad(std::uint64_t generation, const VideoID& videoId, const JobLoad& load);
  bool beginFlow(const VideoID& videoId);
  void endFlow(const VideoID& videoId);
  void writeAnalysisOptions(const VideoID& videoId, const AnalysisStartRequest& request);
  void clearProcessing();

  ServiceHandles services_;
  std::optional<VideoID> selectedVideoId_;
  std::vector<LibraryVideo> videos_;
  QPointer<QObject> libraryObject_;
  QMetaObject::Connection libraryConnection_;

  std::optional<PipelineJob> latestJob_;
  bool isLoadingJob_ = false;
  std::optional<VideoID> processingVideoId_;
  RunOptions runOptions_;
  ProcessingStartMode processingMode_ = ProcessingStartMode::analyze;
  bool showExport_ = false;
  std::vector<Candidate> exportCandidates_;
  std::optional<ReconfigureContext> reconfigure_;
  std::optional<PendingReanalyze> pendingReanalyze_;
  bool showReanalyzeConfirm_ = false;
  std::optional<std::string> reanalyzeError_;
  std::optional<std::string> cancelError_;

  // The video whose finished run leaves the pane once its jobs are loaded again.
  std::optional<VideoID> finishRunWhenLoaded_;
  std::uint64_t loadGeneration_ = 0;
  int exportReads_ = 0;
  std::set<VideoID> busyVideos_;
  BackgroundWork background_;
};

}  // namespace kelvara
