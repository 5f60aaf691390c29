/*
 * Holds the video list shown to the user and carries out imports, deletions and analysis clean-ups
 * on workers. The list arrives from a database observation or from an explicit load; both end in
 * setProjects, which rebuilds the folded titles and then the filtered rows. Two counters decide
 * whether a late result still counts: servicesGeneration_ for observations being started,
 * loadGeneration_ for loads. Worker callables get copies of the service handles and leave their
 * result in a shared box or return value, which the follow-up callable applies to the members and
 * passes to the caller's callback.
 */
#include "app/Library/LibraryViewModel.h"

#include <QFile>
#include <QPointer>

#include <filesystem>
#include <system_error>
#include <utility>

#include "PipelineKit/Storage/JobRunLock.h"
#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/VideoImporter.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"

namespace kelvara {
namespace {

// Built on first use; the language makes that initialization thread-safe, which matters because
// worker code logs as well.
const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("LibraryViewModel");
  return logger;
}

// The localized text is meant for the user, while what() names the lock for whoever reads the code
// or a debugger.
class RenderInProgressError final : public platform::LocalizedError {
 public:
  std::string localizedDescription() const override {
    return "Its clips are being rendered right now. Try again when the render has finished.";
  }
  const char* what() const noexcept override { return "the video's render lock is held by a running render"; }
};

// Thrown by deleteVideo in two cases: the run lock is held elsewhere, or a job row is running or
// pausing.
class AnalysisRunningError final : public platform::LocalizedError {
 public:
  std::string localizedDescription() const override {
    return "Its analysis is running. Cancel the analysis before deleting the video.";
  }
  const char* what() const noexcept override { return "the video's run is live"; }
};

namespace fs = std::filesystem;

// Format strings: the %s takes the localized description of the error. Being literals, they live
// as long as the program, which logFailure relies on.
constexpr const char* activeObservationFailed = "Active-job observation failed: %s";
constexpr const char* libraryObservationFailed = "Library observation failed: %s";

// The returned callback keeps only the pointer, so `line` must outlive every observation that may
// report a failure.
std::function<void(std::exception_ptr)> logFailure(const char* line) {
  return [line](std::exception_ptr error) { log().error(line, platform::localizedDescription(error)); };
}

// Keeps renders of the video off its folder while a clean-up removes files from it: null when
// the video has no folder (nothing to keep them from).
std::unique_ptr<VideoRenderLock> lockOutRenders(const ArtifactStore& store, const VideoID& id) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as a folder
  // to be locked.
  if (!fs::exists(fs::symlink_status(store.directory(id), ec))) return nullptr;
  // Doesn't wait for a render to end: if the lock is taken, the caller gets an error at once and
  // has removed nothing yet.
  auto lock = std::make_unique<VideoRenderLock>(store, id, std::try_to_lock);
  if (!lock->owns()) throw RenderInProgressError();
  return lock;
}

// With the video's render lock held by the caller.
void clearVideoAnalysis(JobStore& jobStore, const ArtifactStore& store, const VideoID& id, bool hasFolder) {
  // The job rows are cleared before the files; if that throws, the folder is left as it was.
  jobStore.clearAnalysis(id);
  if (hasFolder) store.clearAnalysis(id);
}

// The outcome of one importFiles call. Files that failed appear in neither list, they are only
// logged.
struct ImportOutcome {
  std::vector<VideoID> inserted;
  std::vector<std::string> duplicates;
};

// A 16:9 box.
constexpr platform::graphics::Size posterSize{480, 270};

// One file after another, each row committed before the next file's duplicate test.
ImportOutcome importFiles(const std::vector<fs::path>& files, const std::shared_ptr<platform::DatabaseQueue>& database,
                          const std::shared_ptr<const ArtifactStore>& store) {
  // A failure ends only the file it happened to; the loop goes on with the next, so one call can
  // both insert and skip files.
  ImportOutcome outcome;
  for (const fs::path& file : files) {
    const std::string name = lastPathComponent(file);
    auto failed = [&](const std::string& why) { log().error("Failed to import %s: %s", name, why); };
    // Tested inside the loop so that each file gets its own line in the log.
    if (!database || !store) {
      failed("The library isn't available.");
      continue;
    }
    LibraryStore library(database);
    std::error_code ec;
    // Resolves links and dot segments, so a file reached by two different paths is compared under
    // one path in the duplicate test.
    fs::path resolved = fs::weakly_canonical(file, ec);
    if (ec) resolved = fs::absolute(file, ec);
    try {
      if (library.containsFile(resolved)) {
        log().info("Skipping duplicate import: %s", name);
        outcome.duplicates.push_back(name);
        continue;
      }
    } catch (...) {
      failed(platform::localizedDescription(std::current_exception()));
      // When the lookup itself fails the file is not imported, since it might already be in the
      // library.
      continue;
    }
    ImportedVideo imported;
    try {
      imported = VideoImporter().importVideo(file);
    } catch (...) {
      failed(platform::localizedDescription(std::current_exception()));
      continue;
    }
    // The folder is named after the new id and must exist before the poster is written into it.
    const fs::path folder = store->directory(imported.id);
    // The test is on the error code, because create_directories also returns false when the folder
    // already exists.
    if (fs::create_directories(folder, ec); ec) {
      failed(ec.message());
      continue;
    }
    // A poster is optional: if it can't be made, the import goes on and the row is stored with
    // hasPoster false.
    bool hasPoster = false;
    try {
      // A tenth of the way in: a 50 s video gives the frame at 5 s.
      const double at = 0.1 * imported.metadata.duration;
      ThumbnailGenerator().generateThumbnail(file, platform::MediaTime::fromSeconds(at, 600),
                                             store->url(ArtifactStore::FileName::videoThumb, imported.id), posterSize);
      hasPoster = true;
    } catch (...) {
      log().error("Video thumbnail generation failed: %s", platform::localizedDescription(std::current_exception()));
    }
    try {
      // The row comes last, so a video shows up in the library only once its folder is there and
      // the poster has been tried.
      library.insertImportedVideo(file, resolved, imported, hasPoster);
    } catch (...) {
      failed(platform::localizedDescription(std::current_exception()));
      // Nothing refers to a folder without a row: it would only be an orphan on disk.
      fs::remove_all(folder, ec);
      continue;
    }
    log().info("Imported video: %s", imported.id.uuidString());
    // Keeps the order of the files given, so the front element is the first one that was really
    // imported.
    outcome.inserted.push_back(imported.id);
  }
  return outcome;
}

std::optional<std::string> duplicateNotice(const std::vector<std::string>& names) {
  // No names means no notice, which lets the caller leave an earlier notice standing.
  if (names.empty()) return std::nullopt;
  if (names.size() == 1) return "\u201c" + names.front() + "\u201d is already in your library.";
  std::string list;
  // The separator is added only once the list has text: two names become "a.mp4, b.mp4".
  for (const auto& n : names) list += (list.empty() ? "" : ", ") + n;
  return "These files are already in your library: " + list + ".";
}

}  // namespace

std::optional<std::filesystem::path> posterURL(const LibraryVideo& video) {
  // The stored path serves only as a flag that a poster exists; the location itself is derived
  // from the video's id.
  if (!video.thumbnailPath) return std::nullopt;
  return ArtifactStore().url(ArtifactStore::FileName::videoThumb, video.id);
}

LibraryViewModel::LibraryViewModel(QObject* parent) : QObject(parent) {}

LibraryViewModel::~LibraryViewModel() = default;

void LibraryViewModel::componentComplete() {
  // Services handed over through setServices before this point win over the registry's.
  if (services_.available()) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // Tested again because setServices may have been called between the request and this callback.
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.available()) setServices(*handles);
  });
}

void LibraryViewModel::setServices(const ServiceHandles& services) {
  // Handing over the same services again must not restart the observations or reload the list.
  if (services == services_) return;
  services_ = services;
  // Raised before the new observations start, so one still being started for the former services
  // is discarded when it arrives.
  ++servicesGeneration_;
  activeObservation_.reset();
  libraryObservation_.reset();
  // The active video belonged to the former job store. The project list, in contrast, stays
  // visible until new data replaces it.
  applyActiveProcessing(std::nullopt);
  Q_EMIT servicesChanged();
  // Observation callbacks can arrive after this object is destroyed; the QPointer is null by then
  // and they do nothing.
  QPointer<LibraryViewModel> guard(this);
  if (services_.jobStore) {
    startObservation(
        [jobStore = services_.jobStore, guard](platform::Executor toGui) {
          return jobStore->observeActiveVideo(
              [guard](std::optional<VideoID> id) {
                if (guard) guard->applyActiveProcessing(id);
              },
              logFailure(activeObservationFailed), std::move(toGui));
        },
        &LibraryViewModel::activeObservation_, activeObservationFailed);
  }
  if (services_.database) {
    startObservation(
        [database = services_.database, guard](platform::Executor toGui) {
          return LibraryStore(database).observeVideos(
              [guard](std::vector<LibraryVideo> videos) {
                if (guard) guard->applyProjects(std::move(videos));
              },
              logFailure(libraryObservationFailed), std::move(toGui));
        },
        &LibraryViewModel::libraryObservation_, libraryObservationFailed);
  }
  // A direct load as well, so the list gets filled even if the observation can't be started.
  loadProjects({});
}

// `slot` points to the member that will own the observation, so one function serves both kinds.
void LibraryViewModel::startObservation(std::function<platform::DatabaseObservation(platform::Executor)> start,
                                        std::unique_ptr<platform::DatabaseObservation> LibraryViewModel::*slot,
                                        const char* failure) {
  // The first fetch runs inside observe(): start it on a worker so the GUI never waits for the
  // queue. Without the observation the value keeps its last state.
  auto observation = std::make_shared<std::unique_ptr<platform::DatabaseObservation>>();
  QPointer<LibraryViewModel> guard(this);
  // Callbacks are posted through the guard to the GUI thread, where the members they change are
  // used.
  platform::Executor toGui = [guard](platform::Job job) { postToGuiThread(guard, std::move(job)); };
  background_.run(
      [start = std::move(start), observation, toGui, failure] {
        try {
          *observation = std::make_unique<platform::DatabaseObservation>(start(toGui));
        } catch (...) {
          // After a failure the box stays empty, and the follow-up below stores that null in the
          // slot.
          logFailure(failure)(std::current_exception());
        }
      },
      [this, observation, slot, generation = servicesGeneration_] {
        // Returning here leaves the outdated observation in the box, which is destroyed with it,
        // so it can't overwrite the one started for newer services.
        if (servicesGeneration_ != generation) return;  // replaced meanwhile
        this->*slot = std::move(*observation);
      });
}

void LibraryViewModel::applyProjects(std::vector<LibraryVideo> videos) {
  // Newer than any load still under way: such a load's result is dropped.
  ++loadGeneration_;
  // Comes after the counter is raised: even an unchanged list is newer than a pending load, but it
  // needs no signal.
  if (videos == projects_) return;
  setProjects(std::move(videos));
}

void LibraryViewModel::setProjects(std::vector<LibraryVideo> videos) {
  projects_ = std::move(videos);
  // foldedTitles_ must match projects_ index by index, as refilter looks up both with the same
  // number. Whatever changes projects_ has to rebuild it.
  foldedTitles_.clear();
  foldedTitles_.reserve(projects_.size());
  for (const auto& v : projects_) foldedTitles_.push_back(QString::fromStdString(v.title).toCaseFolded());
  // Forced, because the matching indexes can be the same while the videos behind them have
  // changed, for instance after a new title.
  refilter(true);
}

// Every keystroke in the search field and every list change lands here: the titles are folded
// once per list, and the list QML reads is made once per change, not once per binding.
void LibraryViewModel::refilter(bool listChanged) {
  const QString needle = searchText_.toCaseFolded();
  // Positions in projects_, not copies; they hold only until that vector is replaced, which is why
  // setProjects always refilters.
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < projects_.size(); ++i) {
    // An empty search matches every video.
    if (needle.isEmpty() || foldedTitles_[i].contains(needle)) matches.push_back(i);
  }
  // If "a" and then "ab" both match rows 0 and 2, the second keystroke leaves the QML list alone
  // and emits nothing.
  if (!listChanged && matches == filteredIndexes_) return;  // a keystroke that shows the same rows
  filteredIndexes_ = std::move(matches);
  filteredList_.clear();
  filteredList_.reserve(static_cast<qsizetype>(filteredIndexes_.size()));
  for (const std::size_t i : filteredIndexes_) filteredList_.append(QVariant::fromValue(LibraryVideoItem{projects_[i]}));
  Q_EMIT projectsChanged();
}

void LibraryViewModel::applyActiveProcessing(std::optional<VideoID> id) {
  // Repeated values from the observation, and the reset in setServices when nothing was active,
  // emit no signal.
  if (id == activeProcessingVideoId_) return;
  activeProcessingVideoId_ = id;
  Q_EMIT activeProcessingVideoIdChanged();
}

std::vector<LibraryVideo> LibraryViewModel::filteredProjects() const {
  std::vector<LibraryVideo> out;
  out.reserve(filteredIndexes_.size());
  // Returns copies, so the result stays valid when the list changes later.
  for (const std::size_t i : filteredIndexes_) out.push_back(projects_[i]);
  return out;
}

void LibraryViewModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  // The videos are the same, so refilter may stop early if the rows don't change.
  refilter(false);
}

void LibraryViewModel::setSelectedProject(const std::optional<VideoID>& id) {
  if (id == selectedProject_) return;
  selectedProject_ = id;
  Q_EMIT selectedProjectChanged();
}

void LibraryViewModel::setLastImportedVideoId(const std::optional<VideoID>& id) {
  if (id == lastImportedVideoId_) return;
  lastImportedVideoId_ = id;
  Q_EMIT lastImportedVideoIdChanged();
}

void LibraryViewModel::reloadProjects() { loadProjects({}); }

// Reads the list on a worker. `done` is called however the load ends: applied, overtaken, failed
// or without a database.
void LibraryViewModel::loadProjects(std::function<void()> done) {
  // Each load outdates those before it: with loads 4 and 5 under way, the result of 4 is dropped
  // but its `done` still runs.
  const std::uint64_t generation = ++loadGeneration_;
  struct Outcome {
    // Empty after a failure or without a database, which keeps the shown list; an empty vector
    // means a library that has no videos.
    std::optional<std::vector<LibraryVideo>> videos;
  };
  auto outcome = std::make_shared<Outcome>();
  completions_.run(
      [database = services_.database, outcome] {
        if (!database) return;
        try {
          outcome->videos = LibraryStore(database).videos();
        } catch (...) {
          log().error("Failed to load projects: %s", platform::localizedDescription(std::current_exception()));
        }
      },
      [guard = QPointer(this), generation, outcome, done = std::move(done)] {
        if (guard && generation == guard->loadGeneration_ && outcome->videos && *outcome->videos != guard->projects_) {
          guard->setProjects(std::move(*outcome->videos));
        }
        // Outside the guard's test, so the caller hears back even when this object is gone. It
        // runs after the list was updated.
        if (done) done();
      });
}

void LibraryViewModel::resetForReanalysis(const LibraryVideo& video, Completion done) {
  clearAnalysis(video, "Reset video for re-analysis: %s", std::move(done));
}

void LibraryViewModel::cancelAnalysis(const LibraryVideo& video, Completion done) {
  clearAnalysis(video, "Cancelled analysis for video: %s", std::move(done));
}

// Shared by re-analysis and cancelling, which differ only in the log line. `done` receives a null
// exception_ptr on success. The line is captured as a bare pointer, so callers must pass a
// literal.
void LibraryViewModel::clearAnalysis(const LibraryVideo& video, const char* logLine, Completion done) {
  auto error = std::make_shared<std::exception_ptr>();
  completions_.run(
      [jobStore = services_.jobStore, store = services_.artifactStore, id = video.id, logLine, error] {
        try {
          // Thrown inside the try, so missing services reach `done` like any other failure.
          if (!jobStore || !store) throw platform::DescribedError("The library isn't available.");
          // Held across the whole clean-up, so a render of this video never starts halfway.
          const auto lock = lockOutRenders(*store, id);
          clearVideoAnalysis(*jobStore, *store, id, lock != nullptr);
          log().info(logLine, id.uuidString());
        } catch (...) {
          *error = std::current_exception();
        }
      },
      [error, done = std::move(done)] {
        if (done) done(*error);
      });
}

void LibraryViewModel::renderedClipCount(const VideoID& videoId, std::function<void(std::optional<std::int64_t>)> done) {
  auto count = std::make_shared<std::optional<std::int64_t>>();
  completions_.run(
      [jobStore = services_.jobStore, videoId, count] {
        try {
          if (!jobStore) throw platform::DescribedError("The library isn't available.");
          const std::int64_t value = jobStore->renderedCandidateCount(videoId);
          // Zero is reported as no value, so `done` gets a count of at least 1 or nothing. A
          // failure also gives nothing and is only logged.
          if (value > 0) *count = value;
        } catch (...) {
          log().error("Failed to derive restyle config for %s: %s", videoId.uuidString(),
                      platform::localizedDescription(std::current_exception()));
        }
      },
      [count, done = std::move(done)] {
        if (done) done(*count);
      });
}

// Deletes in a fixed order: run lock, job rows, render lock, and only then the analysis, the
// library row and the files. A refusal by one of the checks therefore leaves the video untouched.
void LibraryViewModel::deleteVideo(const LibraryVideo& video, Completion done) {
  auto error = std::make_shared<std::exception_ptr>();
  completions_.run(
      [jobStore = services_.jobStore, store = services_.artifactStore, database = services_.database, id = video.id,
       error] {
        const std::string text = id.uuidString();
        try {
          if (!jobStore || !store || !database) throw platform::DescribedError("The library isn't available.");
          // Held to the end: a run of this video that starts meanwhile is refused before it
          // touches the job. A lock that cannot be made at all leaves the job rows to tell.
          std::optional<JobRunLock> runLock;
          try {
            runLock.emplace(*store, id);
          } catch (const std::system_error&) {
          }
          // An existing lock object that doesn't own the lock means a live run; no lock object at
          // all means it couldn't be created, and the loop below decides.
          if (runLock && !runLock->owns()) throw AnalysisRunningError();
          for (const auto& job : jobStore->jobs(id)) {
            // A pausing job counts as live too, since it has not stopped yet.
            if (job.status == JobStatus::running || job.status == JobStatus::pausing) throw AnalysisRunningError();
          }
          // Stays in scope through deleteAll, so no render can take the lock while the folder is
          // being removed.
          const auto renderLock = lockOutRenders(*store, id);
          clearVideoAnalysis(*jobStore, *store, id, renderLock != nullptr);
          // The row goes before the files: if this throws, deleteAll is not reached and the row
          // keeps its folder, though the analysis is already cleared.
          LibraryStore(database).deleteVideo(id);
          store->deleteAll(id);
          log().info("Cascade deleted video: %s", text);
        } catch (...) {
          *error = std::current_exception();
          log().error("Failed to delete video %s: %s", text, platform::localizedDescription(*error));
        }
      },
      [guard = QPointer(this), error, done = std::move(done)]() mutable {
        // Wraps the caller's callback with the result, so it can run either after the reload or
        // directly.
        auto finish = [error, done = std::move(done)] {
          if (done) done(*error);
        };
        // Reloads after a failure as well, because some steps may have taken effect. Without the
        // view model there is no list to refresh and `done` is called right away.
        if (guard) guard->loadProjects(std::move(finish));
        else finish();
      });
}

void LibraryViewModel::deleteProject(const QString& id) {
  const auto videoId = optionalIdFromText(id);
  // Searches the full list, so a video hidden by the current search can be deleted too. Text that
  // is no id, or an id not in the list, does nothing.
  for (const auto& v : projects_) {
    if (videoId && v.id == *videoId) return deleteVideo(v);
  }
}

void LibraryViewModel::setVideoToDelete(const std::optional<LibraryVideo>& video) {
  if (video == videoToDelete_) return;
  videoToDelete_ = video;
  // The same signal as for the confirmation flag below, so a listener has to read both values
  // again.
  Q_EMIT deleteConfirmationChanged();
}

void LibraryViewModel::setShowDeleteConfirmation(bool show) {
  if (show == showDeleteConfirmation_) return;
  showDeleteConfirmation_ = show;
  Q_EMIT deleteConfirmationChanged();
}

QVariant LibraryViewModel::videoToDeleteItem() const {
  return LibraryVideoItem::toVariant(videoToDelete_);
}

void LibraryViewModel::setDuplicateImportNotice(const std::optional<std::string>& notice) {
  if (notice == duplicateImportNotice_) return;
  duplicateImportNotice_ = notice;
  Q_EMIT duplicateImportNoticeChanged();
}

void LibraryViewModel::importVideos(std::vector<std::filesystem::path> files, std::function<void()> done) {
  // Signals only on the change from 0 to 1 pending calls; overlapping imports keep the state on
  // until the last one has ended.
  if (pendingImports_++ == 0) Q_EMIT isImportingChanged();
  // Numbers the calls from 1 so that they can be ended in the order they were made.
  const std::uint64_t call = ++importsStarted_;
  imports_.run(
      [database = services_.database, store = services_.artifactStore, files = std::move(files)] {
        return importFiles(files, database, store);
      },
      [this, call, done = std::move(done)](ImportOutcome outcome) mutable {
        auto finish = [this, outcome = std::move(outcome), done = std::move(done)] {
          // The first imported file of this call. A call that imported nothing clears the id left
          // by an earlier one.
          setLastImportedVideoId(outcome.inserted.empty() ? std::nullopt
                                                          : std::optional<VideoID>(outcome.inserted.front()));
          // A call without duplicates leaves an earlier notice in place.
          if (auto notice = duplicateNotice(outcome.duplicates)) setDuplicateImportNotice(notice);
          if (--pendingImports_ == 0) Q_EMIT isImportingChanged();
          if (done) done();
        };
        // The call ends only after a reload, so the list has been refreshed before the new id is
        // announced.
        loadProjects([guard = QPointer(this), call, finish = std::move(finish)]() mutable {
          if (!guard) return;
          // The reloads run side by side: the calls still end in the order they were made.
          guard->finishedImports_.emplace(call, std::move(finish));
          // If call 2 reloads first while importsEnded_ is 0, the search for 1 finds nothing and 2
          // waits. When 1 arrives, both run, 1 before 2.
          for (auto next = guard->finishedImports_.find(guard->importsEnded_ + 1); next != guard->finishedImports_.end();
               next = guard->finishedImports_.find(guard->importsEnded_ + 1)) {
            // Taken out, erased and counted before it runs: the signals and the caller's callback
            // may start another import, and must find the map and counter consistent.
            auto run = std::move(next->second);
            guard->finishedImports_.erase(next);
            ++guard->importsEnded_;
            run();
          }
        });
      });
}

void LibraryViewModel::importVideos(const QList<QUrl>& urls) {
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) {
      // Only the scheme and host: a web link's query can carry secrets.
      log().error("Failed to import %s: %s", url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemovePath |
                                                          QUrl::RemoveUserInfo).toString().toStdString(),
                  "not a local file");
      // A rejected URL is left out and the others are still imported.
      continue;
    }
    // encodeName gives the file name in the form the system's file calls expect, and the bytes are
    // passed on by length without further conversion.
    const QByteArray bytes = QFile::encodeName(url.toLocalFile());
    files.emplace_back(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  }
  // Called even when no URL was usable; the empty import then runs through the usual steps and
  // clears the last imported id.
  importVideos(std::move(files));
}

QVariantList LibraryViewModel::projectList() const { return LibraryVideoItem::toList(projects_); }
QVariantList LibraryViewModel::filteredProjectList() const { return filteredList_; }
QString LibraryViewModel::selectedProjectText() const { return optionalIdText(selectedProject_); }
// Goes through the typed setter, so setting the same id again emits no signal.
void LibraryViewModel::setSelectedProjectText(const QString& text) { setSelectedProject(optionalIdFromText(text)); }
QString LibraryViewModel::lastImportedVideoIdText() const { return optionalIdText(lastImportedVideoId_); }
QString LibraryViewModel::activeProcessingVideoIdText() const { return optionalIdText(activeProcessingVideoId_); }
QString LibraryViewModel::duplicateImportNoticeText() const {
  return duplicateImportNotice_ ? QString::fromStdString(*duplicateImportNotice_) : QString();
}
void LibraryViewModel::setDuplicateImportNoticeText(const QString& text) {
  // Empty text clears the notice instead of storing an empty one, matching the getter, which
  // returns an empty string for no notice.
  setDuplicateImportNotice(text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString()));
}

}  // namespace kelvara
