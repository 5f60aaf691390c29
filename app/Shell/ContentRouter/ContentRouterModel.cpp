/*
 * Decides what the detail pane shows for the selected video and carries out the flows its pages
 * ask for. Selection, videos, services and app notifications change the fields that route() turns
 * into a DetailRoute, and stateChanged tells the views to read again. Jobs are loaded through
 * background_, with loadGeneration_ telling the current load from older ones. busyVideos_ holds a
 * video from beginFlow() to endFlow(), so a second flow on it is refused. A started run is only
 * recorded here, in processingVideoId_, processingMode_ and runOptions_, which
 * processingOptionsMap() hands to QML.
 */
#include "app/Shell/ContentRouter/ContentRouterModel.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "Platform/Errors/Errors.h"
#include "Platform/Json/RawEnum.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/ContentRouter/ExportCandidates.h"
#include "app/Shell/ContentRouter/RunOptionsMap.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

constexpr const char* kResetFailedPrefix = "Couldn't reset this video for re-analysis: ";
constexpr const char* kCancelFailedPrefix = "Couldn't cancel this analysis: ";
constexpr const char* kNoLibraryText = "Couldn't cancel: the library isn't available.";


// A new analysis sets the tagline-card size itself, so an options page's is not read.
AnalysisStartRequest analysisRequestFrom(const QVariantMap& map) {
  AnalysisStartRequest r;
  run_options_map::readLook(map, r.look);
  run_options_map::readNumber(map, "clipCount", r.clipCount);
  run_options_map::readNumber(map, "maxClipDurationSeconds", r.maxClipDurationSeconds);
  run_options_map::readEnum(map, "language", r.language);
  return r;
}

RestyleRequest restyleRequestFrom(const QVariantMap& map) {
  RestyleRequest r;
  run_options_map::readLook(map, r.look);
  // Read for a restyle only: startRestyle() takes the look as it comes, while
  // writeAnalysisOptions() puts the scale back to 1.0.
  run_options_map::readNumber(map, "taglineFontScale", r.look.taglineFontScale);
  return r;
}

QString idText(const VideoID& id) { return QString::fromStdString(id.uuidString()); }

}  // namespace

// Carries the jobs from the background work to finishLoad(). The work fills it and the delivery
// reads it afterwards, so it has no lock and must not be touched from both sides at once.
struct ContentRouterModel::JobLoad {
  std::vector<PipelineJob> jobs;
  bool failed = false;
};

ContentRouterModel::ContentRouterModel(QObject* parent) : QObject(parent) {
  connect(&AppNotificationCenter::defaultCenter(), &AppNotificationCenter::posted, this,
          &ContentRouterModel::onNotification);
}

ContentRouterModel::~ContentRouterModel() = default;

// ---- Inputs -----------------------------------------------------------------------------------

void ContentRouterModel::componentComplete() {
  // Services that were set directly win over the registry's. The callback tests again because they
  // may also be set while it waits.
  if (services_.available()) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.available()) setServices(*handles);
  });
}

void ContentRouterModel::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  // The selection is unchanged, but a load made without a job store found nothing, so it has to be
  // repeated with the new services.
  handleSelectionChange();
}

void ContentRouterModel::setSelectedVideoId(const std::optional<VideoID>& id) {
  if (id == selectedVideoId_) return;
  selectedVideoId_ = id;
  Q_EMIT selectionChanged();
  handleSelectionChange();
}

void ContentRouterModel::setVideos(std::vector<LibraryVideo> videos) {
  if (videos == videos_) return;
  videos_ = std::move(videos);
  Q_EMIT videosChanged();
  // route() and currentVideo() look the selected video up in this list, so they can change with
  // it.
  Q_EMIT stateChanged();
}

void ContentRouterModel::setLibraryViewModel(QObject* model) {
  if (model == libraryObject_.data()) return;
  // Without this the replaced model would go on raising stateChanged.
  disconnect(libraryConnection_);
  libraryObject_ = model;
  // The signal is looked up by name, so a plain QObject will do as the model; one without the
  // signal is accepted and simply not connected.
  if (model && model->metaObject()->indexOfSignal("activeProcessingVideoIdChanged()") >= 0) {
    libraryConnection_ = connect(model, SIGNAL(activeProcessingVideoIdChanged()), this, SIGNAL(stateChanged()));
  }
  Q_EMIT libraryViewModelChanged();
  Q_EMIT stateChanged();
}

LibraryOperations* ContentRouterModel::library() const {
  // Null both when no model is left and when the model does not implement LibraryOperations;
  // callers treat the two alike, as having no library.
  return libraryObject_ ? qobject_cast<LibraryOperations*>(libraryObject_.data()) : nullptr;
}

// ---- Decisions --------------------------------------------------------------------------------

std::optional<LibraryVideo> ContentRouterModel::currentLibraryVideo() const {
  if (!selectedVideoId_) return std::nullopt;
  const auto it = std::find_if(videos_.begin(), videos_.end(), [&](const LibraryVideo& v) { return v.id == *selectedVideoId_; });
  if (it == videos_.end()) return std::nullopt;
  // Returned as a copy, so a flow can keep the video after videos_ has been replaced.
  return *it;
}

DetailRoute ContentRouterModel::route() const {
  RoutingState state;
  state.selectedVideoId = selectedVideoId_;
  // The selection can name a video that is not in the list, so the router is given both facts.
  state.selectedVideoInList = currentLibraryVideo().has_value();
  state.isLoadingJob = isLoadingJob_;
  state.showExport = showExport_;
  state.processingVideoId = processingVideoId_;
  state.reconfigure = reconfigure_;
  if (latestJob_) state.latestJobStatus = latestJob_->status;
  return routeFor(state);
}

bool ContentRouterModel::isProcessing(const VideoID& videoId) const {
  // The qualified name reaches the free function; unqualified, it would find this member.
  return kelvara::isProcessing(processingVideoId_, latestJob_ ? std::optional(latestJob_->status) : std::nullopt, videoId);
}

std::optional<std::string> ContentRouterModel::blockedByTitle() const {
  const LibraryOperations* lib = library();
  if (!lib) return std::nullopt;
  const auto active = lib->activeProcessingVideo();
  // The selected video's own run does not block it. With A selected and B active, B's title is
  // returned; with B selected, nothing is.
  if (!active || active == selectedVideoId_) return std::nullopt;
  const auto it = std::find_if(videos_.begin(), videos_.end(), [&](const LibraryVideo& v) { return v.id == *active; });
  if (it == videos_.end()) return std::nullopt;
  return it->title;
}

// ---- Job load and selection -------------------------------------------------------------------

void ContentRouterModel::loadLatestJob(const std::optional<VideoID>& videoId, std::function<void()> then) {
  // Raised before the early return, so that clearing the selection also outdates a load under way.
  // If A's load has generation 7 and B's has 8, A's late result compares 7 with 8 in finishLoad()
  // and is dropped.
  const std::uint64_t generation = ++loadGeneration_;
  if (!videoId || !services_.jobStore) {
    // Nothing to load; an older load still under way is superseded, so nothing is loading now.
    latestJob_.reset();
    isLoadingJob_ = false;
    Q_EMIT stateChanged();
    // On this path the continuation runs inside the call; otherwise it runs after the load is
    // delivered. Callers must cope with both.
    if (then) then();
    return;
  }
  // latestJob_ keeps its old value during the load, and this flag is what tells the router so.
  isLoadingJob_ = true;
  Q_EMIT stateChanged();
  auto load = std::make_shared<JobLoad>();
  // The work captures the store, the id and the shared result, but no member of this object, which
  // may be destroyed while the work runs.
  background_.run(
      [store = services_.jobStore, id = *videoId, load] {
        try {
          load->jobs = store->jobs(id);
        } catch (...) {
          // A failed load shows the video as one without a job; it is not reported.
          load->failed = true;
        }
      },
      [self = QPointer(this), generation, id = *videoId, load, then = std::move(then)] {
        if (!self) return;
        self->finishLoad(generation, id, *load);
        // Runs even when a newer load has replaced this one: a flow waiting here still has to
        // reach endFlow(), or its video would stay busy.
        if (then) then();
      });
}

void ContentRouterModel::finishLoad(std::uint64_t generation, const VideoID& videoId, const JobLoad& load) {
  if (generation != loadGeneration_) return;  // a newer load owns latestJob and isLoadingJob
  isLoadingJob_ = false;
  // A flow may load a video that is no longer selected, and its jobs must not take the place of
  // the selected video's.
  if (selectedVideoId_ == videoId) latestJob_ = load.failed ? std::nullopt : mostRelevantJob(load.jobs);
  // The run ends only if the completed video is both the one just loaded and the one selected. An
  // outdated load returns above and leaves this mark for the newer one.
  if (finishRunWhenLoaded_ == videoId && selectedVideoId_ == videoId) clearProcessing();
  // Dropped even without a match, so that an old completion cannot end a later run.
  finishRunWhenLoaded_.reset();
  Q_EMIT stateChanged();
}

void ContentRouterModel::handleSelectionChange() {
  // The run's state belongs to one video and is kept when that video is still the selected one, as
  // when only the services changed.
  if (processingVideoId_ != selectedVideoId_) {
    processingVideoId_.reset();
    processingMode_ = ProcessingStartMode::analyze;
  }
  // A context for the newly selected video survives. If a restyle of B is posted while A is
  // selected, selecting B afterwards still finds it.
  if (!reconfigure_ || std::optional(reconfigure_->videoId) != selectedVideoId_) reconfigure_.reset();
  showExport_ = false;
  exportCandidates_.clear();
  Q_EMIT stateChanged();
  loadLatestJob(selectedVideoId_);
}

// ---- Notifications ----------------------------------------------------------------------------

void ContentRouterModel::onNotification(const QString& name, const QVariant&, const QVariantMap& userInfo) {
  if (name == app_notification::exportClips) {
    presentExport(app_notification::clipIds(userInfo));
  } else if (name == app_notification::reanalyzeVideo || name == app_notification::restyleVideo) {
    const auto id = app_notification::videoId(userInfo);
    if (!id) return;
    // Stored without comparing it with the selection, because handleSelectionChange() keeps it if
    // this video is selected next.
    reconfigure_ = ReconfigureContext{
        *id, name == app_notification::restyleVideo ? ProcessingStartMode::restyle : ProcessingStartMode::analyze};
    Q_EMIT stateChanged();
  } else if (name == app_notification::pipelineCompleted) {
    const auto id = app_notification::videoId(userInfo);
    // Without the first test, a post with no id would equal an empty selection, and *id below
    // would read an empty optional.
    if (!id || id != selectedVideoId_) return;
    // The run's state goes once the finished job is loaded: until then the pane has no job to
    // route by and would show the import page for a moment.
    auto reload = [self = QPointer(this), id = *id] {
      if (!self) return;
      self->finishRunWhenLoaded_ = id;
      // Loads whatever is selected by now. If that is another video, finishLoad() finds no match
      // and leaves the run's state alone.
      self->loadLatestJob(self->selectedVideoId_);
    };
    if (LibraryOperations* lib = library()) {
      lib->loadProjects(reload);
    } else {
      // With no library to call back, the reload is put off to the event loop so that it does not
      // run inside the notification.
      QTimer::singleShot(0, this, reload);
    }
  }
}

// ---- Flows ------------------------------------------------------------------------------------

bool ContentRouterModel::beginFlow(const VideoID& videoId) {
  // insert() reports false for a video already held, which refuses the second flow. Each success
  // needs one endFlow() on every path while this object lives.
  return busyVideos_.insert(videoId).second;
}

void ContentRouterModel::endFlow(const VideoID& videoId) {
  // Released before the signals, so a handler can begin another flow for the same video. Flows set
  // their results first and leave the stateChanged to this method.
  busyVideos_.erase(videoId);
  Q_EMIT stateChanged();
  Q_EMIT flowFinished(idText(videoId));
}

// Emits nothing; the caller announces the change with its other ones.
void ContentRouterModel::clearProcessing() {
  processingVideoId_.reset();
  processingMode_ = ProcessingStartMode::analyze;
  reconfigure_.reset();
}

void ContentRouterModel::writeAnalysisOptions(const VideoID& videoId, const AnalysisStartRequest& request) {
  processingMode_ = ProcessingStartMode::analyze;
  reconfigure_.reset();
  processingVideoId_ = videoId;
  runOptions_.look = request.look;
  // Must follow the copy of the look, which would overwrite it.
  runOptions_.look.taglineFontScale = 1.0;
  runOptions_.clipCount = request.clipCount;
  runOptions_.maxClipDurationSeconds = request.maxClipDurationSeconds;
  runOptions_.language = request.language;
  // An earlier recoverWithLanguage() may have left this true, and it must not count for a new
  // analysis.
  runOptions_.languageConfirmed = false;
}

void ContentRouterModel::startProcessing(const LibraryVideo& video, const AnalysisStartRequest& request) {
  // A check is enough here: nothing asynchronous follows, so the video need not be held.
  if (flowRunning(video.id)) return;
  writeAnalysisOptions(video.id, request);
  Q_EMIT stateChanged();
}

void ContentRouterModel::requestReanalyze(const LibraryVideo& video, const AnalysisStartRequest& request) {
  // The random id tells two requests for the same video apart when an older one finishes late.
  PendingReanalyze record{Uuid::random(), video, request};
  // Jobs in these two states need the user's consent, since the analysis discards the clips; with
  // other states, or no job, it starts at once.
  if (latestJob_ && (latestJob_->status == JobStatus::completed || latestJob_->status == JobStatus::degraded)) {
    pendingReanalyze_ = std::move(record);
    showReanalyzeConfirm_ = true;
    Q_EMIT stateChanged();
    return;
  }
  performReanalyze(record);
}

void ContentRouterModel::performReanalyze(const PendingReanalyze& record) {
  const VideoID id = record.video.id;
  if (!beginFlow(id)) return;
  auto afterReset = [self = QPointer(this), record] {
    if (!self) return;
    // Only this record: a newer request that replaced it stays pending.
    if (self->pendingReanalyze_ && self->pendingReanalyze_->id == record.id) self->pendingReanalyze_.reset();
    // The job is read again before the run is recorded, so routing works with what the reset left
    // and not with the old job.
    self->loadLatestJob(record.video.id, [self, record] {
      if (!self) return;
      self->writeAnalysisOptions(record.video.id, record.options);
      self->endFlow(record.video.id);
    });
  };
  LibraryOperations* lib = library();
  // Without a library the reset step is skipped and the flow goes on to the load.
  if (!lib) {
    afterReset();
    return;
  }
  lib->resetForReanalysis(record.video, [self = QPointer(this), record, afterReset](std::exception_ptr error) {
    if (!self) return;
    if (error) {
      if (self->pendingReanalyze_ && self->pendingReanalyze_->id == record.id) self->pendingReanalyze_.reset();
      // No run is recorded after a failed reset; endFlow() makes this text visible through
      // stateChanged.
      self->reanalyzeError_ = kResetFailedPrefix + platform::localizedDescription(error);
      self->endFlow(record.video.id);
      return;
    }
    afterReset();
  });
}

void ContentRouterModel::recoverWithLanguage(const LibraryVideo& video, ContentLanguage language) {
  if (!beginFlow(video.id)) return;
  auto afterReset = [self = QPointer(this), id = video.id, language] {
    if (!self) return;
    self->loadLatestJob(id, [self, id, language] {
      if (!self) return;
      self->processingMode_ = ProcessingStartMode::analyze;
      self->reconfigure_.reset();
      self->processingVideoId_ = id;
      // The remaining look, the clip count and the duration limit stay as the last run left them;
      // only this scale and the language fields are set.
      self->runOptions_.look.taglineFontScale = 1.0;
      self->runOptions_.language = language;
      self->runOptions_.languageConfirmed = true;
      self->endFlow(id);
    });
  };
  LibraryOperations* lib = library();
  if (!lib) {
    afterReset();
    return;
  }
  lib->resetForReanalysis(video, [self = QPointer(this), id = video.id, afterReset](std::exception_ptr error) {
    if (!self) return;
    if (error) {
      self->reanalyzeError_ = kResetFailedPrefix + platform::localizedDescription(error);
      self->endFlow(id);
      return;
    }
    afterReset();
  });
}

void ContentRouterModel::startRestyle(const LibraryVideo& video, const RestyleRequest& request) {
  if (!beginFlow(video.id)) return;
  auto withCount = [self = QPointer(this), video, request](std::optional<std::int64_t> count) {
    if (!self) return;
    // A restyle needs the number of rendered clips. Without it the flow ends with an analyze
    // context in place of a started run.
    if (!count) {
      self->reconfigure_ = ReconfigureContext{video.id, ProcessingStartMode::analyze};
      self->endFlow(video.id);
      return;
    }
    self->reconfigure_.reset();
    self->processingMode_ = ProcessingStartMode::restyle;
    RunOptions& o = self->runOptions_;
    o.look = request.look;
    o.clipCount = *count;
    // The video's own language comes first; the system locale's is used only when the video has
    // none.
    o.language = video.contentLanguage.value_or(content_language::fromSystemLocale());
    self->processingVideoId_ = video.id;
    self->endFlow(video.id);
  };
  LibraryOperations* lib = library();
  if (!lib) {
    // Deferred, so the flow does not end inside this call. The empty count leads to the analyze
    // context above.
    QTimer::singleShot(0, this, [withCount] { withCount(std::nullopt); });
    return;
  }
  lib->renderedClipCount(video.id, withCount);
}

void ContentRouterModel::cancelProcessing(const LibraryVideo& video) {
  // Tested before beginFlow(), so this early return has no flow to end.
  if (!library()) {
    cancelError_ = kNoLibraryText;
    Q_EMIT stateChanged();
    return;
  }
  if (!beginFlow(video.id)) return;
  // The cancel call can block until the run has ended, so it stays off the GUI thread. The
  // library's cancelAnalysis() follows only after that.
  background_.run(
      [orchestrator = services_.pipelineOrchestrator, id = video.id] {
        // Returns once the video's run has ended; nothing for a video that is not running.
        if (orchestrator) orchestrator->cancel(id);
      },
      [self = QPointer(this), video] {
        if (!self) return;
        // Looked up again, because the library model may have gone while the orchestrator was
        // waiting.
        LibraryOperations* lib = self->library();
        if (!lib) {
          self->cancelError_ = kNoLibraryText;
          self->endFlow(video.id);
          return;
        }
        lib->cancelAnalysis(video, [self, id = video.id](std::exception_ptr error) {
          if (!self) return;
          if (error) {
            self->cancelError_ = kCancelFailedPrefix + platform::localizedDescription(error);
          } else {
            // Cleared only on success; after an error the run's state stays as it was, beside the
            // message.
            self->latestJob_.reset();
            self->clearProcessing();
          }
          self->endFlow(id);
        });
      });
}

void ContentRouterModel::presentExport(const QStringList& clipIds) {
  if (!selectedVideoId_) return;
  const VideoID id = *selectedVideoId_;
  struct Outcome {
    std::vector<Candidate> candidates;
    bool failed = false;
  };
  auto outcome = std::make_shared<Outcome>();
  std::vector<std::string> ids;
  for (const QString& text : clipIds) ids.push_back(text.toStdString());
  // Counts reads, since several can overlap; each delivery lowers it before its early return.
  ++exportReads_;
  background_.run(
      [jobStore = services_.jobStore, id, ids = std::move(ids), outcome] {
        // A missing job store counts as a failed read and keeps the export screen closed.
        if (!jobStore) {
          outcome->failed = true;
          return;
        }
        try {
          outcome->candidates = loadExportCandidates(*jobStore, id, ids);
        } catch (...) {
          outcome->failed = true;  // the export screen stays closed; not shown
        }
      },
      [self = QPointer(this), id, outcome] {
        if (!self) return;
        --self->exportReads_;
        if (self->selectedVideoId_ != id) {  // read for a selection that has gone
          // Still emitted, because the count of reads has changed even though the result is
          // dropped.
          Q_EMIT self->stateChanged();
          return;
        }
        if (outcome->failed) {
          self->exportCandidates_.clear();
          self->showExport_ = false;
        } else {
          self->exportCandidates_ = std::move(outcome->candidates);
          // An empty result does not open the screen: no candidates gives false, one or more gives
          // true.
          self->showExport_ = !self->exportCandidates_.empty();
        }
        Q_EMIT self->stateChanged();
      });
}

// ---- Alerts and page callbacks ----------------------------------------------------------------

void ContentRouterModel::confirmReanalyze() {
  showReanalyzeConfirm_ = false;
  Q_EMIT stateChanged();
  if (!pendingReanalyze_) return;
  // A copy is needed: performReanalyze() can reset pendingReanalyze_ before it returns, which
  // would leave a reference into it dangling.
  const PendingReanalyze record = *pendingReanalyze_;
  performReanalyze(record);
}

void ContentRouterModel::declineReanalyze() {
  showReanalyzeConfirm_ = false;
  // Dropped with the dialog, so a later confirmReanalyze() finds no request to run.
  pendingReanalyze_.reset();
  Q_EMIT stateChanged();
}

void ContentRouterModel::dismissReanalyzeError() {
  reanalyzeError_.reset();
  Q_EMIT stateChanged();
}

void ContentRouterModel::dismissCancelError() {
  cancelError_.reset();
  Q_EMIT stateChanged();
}

void ContentRouterModel::cancelReconfigure() {
  reconfigure_.reset();
  Q_EMIT stateChanged();
}

QVariant ContentRouterModel::exportCandidatesValue() const {
  return QVariant::fromValue(ExportCandidateList{exportCandidates_});
}

void ContentRouterModel::exportBack() {
  // The candidates are kept; the next export read or selection change replaces or clears them.
  showExport_ = false;
  Q_EMIT stateChanged();
}

void ContentRouterModel::startProcessingFromPage(const QVariantMap& options) {
  // The selected video comes first. Without one in the list, the page may name it by "videoId"; an
  // empty id equals no video's, so then nothing starts.
  std::optional<LibraryVideo> video = currentLibraryVideo();
  if (!video) {
    const auto named = optionalIdFromText(options.value(QStringLiteral("videoId")).toString());
    const auto it = std::find_if(videos_.begin(), videos_.end(), [&](const LibraryVideo& v) { return v.id == named; });
    if (it != videos_.end()) video = *it;
  }
  if (video) startProcessing(*video, analysisRequestFrom(options));
}

void ContentRouterModel::requestReanalyzeFromPage(const QVariantMap& options) {
  if (const auto video = currentLibraryVideo()) requestReanalyze(*video, analysisRequestFrom(options));
}

void ContentRouterModel::restyleFromPage(const QVariantMap& options) {
  if (const auto video = currentLibraryVideo()) startRestyle(*video, restyleRequestFrom(options));
}

void ContentRouterModel::cancelFromPage() {
  if (const auto video = currentLibraryVideo()) cancelProcessing(*video);
}

void ContentRouterModel::recoverWithLanguageFromPage(const QString& language) {
  const auto video = currentLibraryVideo();
  // Text that names no known language gives no value, and the request is ignored.
  const auto chosen = platform::fromRaw<ContentLanguage>(language.toStdString());
  if (video && chosen) recoverWithLanguage(*video, *chosen);
}

// ---- QML views --------------------------------------------------------------------------------

QString ContentRouterModel::selectedVideoIdText() const { return optionalIdText(selectedVideoId_); }

void ContentRouterModel::setSelectedVideoIdText(const QString& text) { setSelectedVideoId(optionalIdFromText(text)); }

QVariantList ContentRouterModel::videosList() const { return LibraryVideoItem::toList(videos_); }

// Goes through setVideos(), so a list equal to the present one raises no signals.
void ContentRouterModel::setVideosList(const QVariantList& list) { setVideos(LibraryVideoItem::fromList(list)); }

QVariant ContentRouterModel::currentVideo() const {
  if (route() == DetailRoute::importWithoutVideo) return {};
  const auto video = currentLibraryVideo();
  return LibraryVideoItem::toVariant(video);
}

QVariantMap ContentRouterModel::processingOptionsMap() const {
  QVariantMap map = run_options_map::write(runOptions_);
  // Added to the written options so that the page learns which video the run belongs to and,
  // through the next key, how it starts.
  map.insert(QStringLiteral("videoId"), optionalIdText(processingVideoId_));
  map.insert(QStringLiteral("startMode"),
             processingMode_ == ProcessingStartMode::restyle ? QStringLiteral("restyle") : QStringLiteral("analyze"));
  return map;
}

// Translated at each call, so the text follows the translators installed at that moment.
QString ContentRouterModel::reanalyzeConfirmTitle() { return QCoreApplication::translate("ContentRouter", "Re-analyze this video?"); }
QString ContentRouterModel::reanalyzeConfirmMessage() {
  return QCoreApplication::translate(
      "ContentRouter", "This discards the current clips and any per-clip edits, then runs the full analysis again.");
}
QString ContentRouterModel::reanalyzeFailedTitle() { return QCoreApplication::translate("ContentRouter", "Re-analyze failed"); }
QString ContentRouterModel::cancelFailedTitle() { return QCoreApplication::translate("ContentRouter", "Cancel failed"); }

}  // namespace kelvara
