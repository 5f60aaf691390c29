/*
 * Keeps the export screen's state on the GUI thread and moves the slow work, file copies and size
 * checks, onto workers. A run starts in export_, which freezes its inputs into a RunPlan and hands
 * them with a RunSink to performRun. That function touches the model only through closures the
 * sink posts back, and these call the private setters, which store a value and emit its signal.
 * runGeneration_ ties each closure to its run, so an older run can go on copying without changing
 * what the screen shows. Estimates take a separate path: updateEstimates collects the paths first,
 * measures them in one callback and stores the result in another.
 */
#include "app/Export/ExportViewModel.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "Platform/Errors/Errors.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/KelvaraLog.h"
#include "app/Export/ExportClipListModel.h"
#include "app/Export/ExportFormat.h"
#include "app/Foundation/AppServices.h"
#include "app/Foundation/FileManagerReveal.h"
#include "app/Shell/ContentRouter/ExportCandidates.h"
#include "app/Shell/UserDefaults.h"

namespace kelvara {

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("ExportViewModel");
  return logger;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Binary units, in step with the division by 1024 that turns megabytes into gigabytes in the disk
// space check of updateEstimates.
constexpr double bytesPerMB = 1024.0 * 1024.0;
constexpr double bytesPerGB = 1024.0 * 1024.0 * 1024.0;

// Runs into one folder take turns across the whole process: a run left going by a closed
// screen and the run of the screen opened again must never write the same names at once.
class DestinationTurns {
 public:
  // Holds one folder's turn for as long as it lives; the destructor gives it back on every way out
  // of the run. It can't be copied, because a second destructor would release a key that another
  // run may have taken by then.
  class Turn {
   public:
    Turn(DestinationTurns& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    ~Turn() { owner_.release(key_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    DestinationTurns& owner_;
    std::string key_;
  };

  static DestinationTurns& shared() {
    static DestinationTurns turns;
    return turns;
  }

  // Blocks the calling worker until no other run holds the folder, then marks it busy under the
  // same lock, so two waiters can't both get through.
  std::unique_ptr<Turn> take(const std::filesystem::path& folder) {
    std::error_code error;
    // Resolving links and dots gives two spellings of one folder the same key. If that fails, the
    // purely textual normal form is used, which doesn't see through links.
    auto key = std::filesystem::weakly_canonical(folder, error);
    if (error) key = folder.lexically_normal();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_.contains(key.string()); });
    busy_.insert(key.string());
    return std::make_unique<Turn>(*this, key.string());
  }

 private:
  void release(const std::string& key) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(key);
    }
    // Waiters may be waiting for different folders, so all are woken and each checks its own key
    // again; waking just one could pick a run whose folder is still busy.
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> busy_;
};

// A copy of everything the run needs, made on the GUI thread. Later changes to the selection,
// destination or still option don't reach a run under way, and the shared pointers keep the
// database and artifact store alive after the model is gone.
struct RunPlan {
  std::vector<ClipID> selected;
  std::filesystem::path destination;
  bool autoThumbnail = true;
  VideoID videoId;
  std::shared_ptr<platform::DatabaseQueue> database;
  std::shared_ptr<const ArtifactStore> artifacts;
  ExportCopyFault fault;
};

// Binds one placeholder per id, so three ids give "(?, ?, ?)". An id without a stored row is
// simply absent from the result; performRun finds those by comparing afterwards.
std::vector<CandidateRecord> readRows(platform::DatabaseQueue& database, const std::vector<ClipID>& ids) {
  std::string sql = "SELECT * FROM candidates WHERE id IN (";
  platform::StatementArguments arguments;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    arguments.emplace_back(ids[i].uuidString());
  }
  // The order the screen lists them in.
  sql += ") ORDER BY quality_score DESC, start_seconds ASC";
  return database.read([&](platform::Database& db) { return CandidateRecord::fetchAll(db, sql, arguments); });
}

}  // namespace

// What a run reports, posted to the GUI thread in order; dropped once the model is gone or a
// newer run has started.
struct ExportViewModel::RunSink {
  // Turns null when the model is destroyed, which lets the worker hold it without keeping the
  // model alive.
  QPointer<ExportViewModel> model;
  std::uint64_t generation = 0;

  // The model and generation are checked inside the posted closure, not when posting, since either
  // can change while the closure waits in the queue.
  void post(std::function<void(ExportViewModel&)> apply) const {
    postToGuiThread(model, [model = model, generation = generation, apply = std::move(apply)] {
      if (model && model->runGeneration_ == generation) apply(*model);
    });
  }
  // Ends the run before any clip is handled: completedExports_ is still empty from the reset, so
  // finishExport leaves exportDone false.
  void readFailed(const std::string& description) const {
    post([text = qs(description)](ExportViewModel& m) {
      m.setExportError(QStringLiteral("Couldn't load clips to export: ") + text);
      m.finishExport();
    });
  }
  // 0.3 only marks that the copy has begun and isn't measured. A clip whose copy fails stays at
  // this value, and one whose source is rejected gets no entry at all.
  void clipStarted(const ClipID& clip) const {
    post([clip](ExportViewModel& m) { m.setClipProgress(clip, 0.3); });
  }
  void clipCopied(const ClipID& clip, std::filesystem::path target) const {
    post([clip, target = std::move(target)](ExportViewModel& m) mutable {
      m.appendCompletedExport(std::move(target));
      m.setClipProgress(clip, 1.0);
    });
  }
  // Counts clips dealt with, failed ones included, so progress reaches 1 even when some fail: with
  // n = 4 the steps are 0.25, 0.5, 0.75 and 1. n is at least 1 here, as the calls come from loops
  // over the clips it counts.
  void handled(std::size_t k, std::size_t n) const {
    post([value = static_cast<double>(k) / static_cast<double>(n)](ExportViewModel& m) { m.setExportProgress(value); });
  }
  // completedCount is read on the GUI thread after the earlier clipCopied closures have been
  // applied, so it already holds this run's full number. The error text must be set before
  // finishExport, which announces the end.
  void finished(int failed, int total) const {
    post([failed, total](ExportViewModel& m) {
      m.setFailedExportCount(failed);
      if (const auto text = export_format::runError(failed, total, m.completedCount())) m.setExportError(*text);
      m.finishExport();
    });
  }
};

namespace {

// The run itself, on a worker: the read, then one clip after another.
void performRun(const RunPlan& plan, const ExportViewModel::RunSink& sink);

}  // namespace

ExportViewModel::ExportViewModel(QObject* parent) : QObject(parent) {
  rows_ = new ExportClipListModel(*this, this);
  setDestination(defaultDestination(UserDefaults::standard()));
}

ExportViewModel::~ExportViewModel() = default;

// Services set beforehand win over the registry's. The check is repeated in the callback to keep
// services that were set before it runs.
void ExportViewModel::componentComplete() {
  if (services_.database) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.database) setServices(*handles);
  });
}

void ExportViewModel::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  // Clips handed over before the services came are estimated again with their stills.
  if (!candidates_.empty() && !isExporting_) {
    updateEstimates(std::vector<ClipID>(selected_.begin(), selected_.end()));
  }
}

// Tries each folder in turn, and the error_code overload makes an unreadable path count as no
// folder instead of throwing. A stored value that isn't a string is passed over, and the home
// folder is taken without checking that it exists.
std::optional<std::filesystem::path> ExportViewModel::defaultDestination(const UserDefaults& defaults) {
  std::error_code error;
  const QVariant stored = defaults.object(QStringLiteral("defaultProjectFolder"));
  if (stored.typeId() == QMetaType::QString && !stored.toString().isEmpty()) {
    const std::filesystem::path folder(stored.toString().toStdString());
    if (std::filesystem::is_directory(folder, error)) return folder.lexically_normal();
  }
  const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (!videos.isEmpty()) {
    const std::filesystem::path folder(videos.toStdString());
    if (std::filesystem::is_directory(folder, error)) return folder.lexically_normal();
  }
  const QString home = QDir::homePath();
  if (home.isEmpty()) return std::nullopt;
  return std::filesystem::path(home.toStdString()).lexically_normal();
}

// ---- Inputs -------------------------------------------------------------------------------------

void ExportViewModel::setCandidates(std::vector<Candidate> candidates) {
  // The list is swapped inside the row model's reset. candidatesChanged goes out before the
  // selection is replaced, so a listener to it still sees the previous selection.
  if (candidates == candidates_) return;
  rows_->reset([&] { candidates_ = std::move(candidates); });
  Q_EMIT candidatesChanged();
  std::set<ClipID> all;
  std::vector<ClipID> ids;
  for (const auto& c : candidates_) {
    all.insert(c.id);
    ids.push_back(c.id);
  }
  setSelectedClipIds(std::move(all));
  updateEstimates(ids);
}

QVariant ExportViewModel::candidatesValue() const { return QVariant::fromValue(ExportCandidateList{candidates_}); }

void ExportViewModel::setCandidatesValue(const QVariant& value) {
  // A value of another type, such as undefined from a QML binding, empties the list and with it
  // the selection.
  if (!value.canConvert<ExportCandidateList>()) {
    setCandidates({});
    return;
  }
  setCandidates(value.value<ExportCandidateList>().clips);
}

void ExportViewModel::setSelectedClipIds(std::set<ClipID> ids) {
  if (ids == selected_) return;
  selected_ = std::move(ids);
  Q_EMIT selectionChanged();
  rows_->refresh();
}

void ExportViewModel::setDestination(std::optional<std::filesystem::path> folder) {
  if (folder == destination_) return;
  destination_ = std::move(folder);
  Q_EMIT destinationChanged();
}

void ExportViewModel::setAutoThumbnail(bool on) {
  if (on == autoThumbnail_) return;
  autoThumbnail_ = on;
  Q_EMIT autoThumbnailChanged();
}

// ---- State ----------------------------------------------------------------------------------------

double ExportViewModel::totalDuration(const std::vector<Candidate>& of) const {
  // Ids in the selection that match none of the given clips add nothing. Clips of 5 to 65 s and 70
  // to 100 s, both selected, give 60 + 30 = 90.
  double total = 0;
  for (const auto& c : of) {
    if (selected_.contains(c.id)) total += c.endSeconds - c.startSeconds;
  }
  return total;
}

std::optional<double> ExportViewModel::clipProgress(const ClipID& clip) const {
  const auto it = clipProgress_.find(clip);
  if (it == clipProgress_.end()) return std::nullopt;
  return it->second;
}

QString ExportViewModel::destinationPath() const { return destination_ ? qs(destination_->string()) : QString(); }

QString ExportViewModel::destinationName() const {
  if (!destination_) return {};
  auto folder = *destination_;
  // A path ending in a slash has an empty file name, so "/a/b/" steps up to "/a/b" and yields "b".
  // The root folder still yields an empty name.
  if (folder.filename().empty()) folder = folder.parent_path();
  return qs(folder.filename().string());
}

QUrl ExportViewModel::destinationUrl() const {
  return destination_ ? QUrl::fromLocalFile(destinationPath()) : QUrl();
}

QStringList ExportViewModel::completedExportPaths() const {
  QStringList out;
  for (const auto& p : completedExports_) out.append(qs(p.string()));
  return out;
}

QAbstractItemModel* ExportViewModel::rows() const { return rows_; }

void ExportViewModel::setExportProgress(double value) {
  if (value == exportProgress_) return;
  exportProgress_ = value;
  Q_EMIT exportProgressChanged();
}

void ExportViewModel::setIsExporting(bool value) {
  if (value == isExporting_) return;
  isExporting_ = value;
  Q_EMIT isExportingChanged();
  // Every row's status depends on this flag, so all rows are refreshed, not just one.
  rows_->refresh();
}

void ExportViewModel::setExportDone(bool value) {
  if (value == exportDone_) return;
  exportDone_ = value;
  Q_EMIT exportDoneChanged();
  rows_->refresh();
}

void ExportViewModel::setClipProgress(const ClipID& clip, double value) {
  clipProgress_[clip] = value;
  Q_EMIT clipProgressChanged(qs(clip.uuidString()));
  rows_->refreshClip(clip);
}

void ExportViewModel::setExportError(std::optional<QString> value) {
  if (value == exportError_) return;
  exportError_ = std::move(value);
  Q_EMIT exportErrorChanged();
}

void ExportViewModel::setFailedExportCount(int value) {
  if (value == failedExportCount_) return;
  failedExportCount_ = value;
  Q_EMIT failedExportCountChanged();
}

void ExportViewModel::appendCompletedExport(std::filesystem::path file) {
  completedExports_.push_back(std::move(file));
  Q_EMIT completedExportsChanged();
}

// One copied clip is enough for exportDone, even when others failed. runFinished goes last so that
// its listeners see the final state.
void ExportViewModel::finishExport() {
  setIsExporting(false);
  if (!completedExports_.empty()) setExportDone(true);
  Q_EMIT runFinished();
}

// ---- Estimates ------------------------------------------------------------------------------------

void ExportViewModel::updateEstimates(const std::vector<ClipID>& clips) {
  // Everything the worker needs is copied into these items first, so the measuring never reads the
  // model.
  struct Item {
    std::optional<std::filesystem::path> render;
    std::optional<std::filesystem::path> still;
    double seconds = 0;
  };
  std::vector<Item> items;
  for (const auto& id : clips) {
    const auto it = std::find_if(candidates_.begin(), candidates_.end(), [&](const Candidate& c) { return c.id == id; });
    // An id that isn't among the candidates is left out of the estimate.
    if (it == candidates_.end()) continue;
    Item item;
    item.seconds = it->endSeconds - it->startSeconds;
    // A clip's own render path takes precedence over the name in the artifact folder. Without a
    // store there are no stills, and a clip without a render path is estimated from its length
    // alone.
    if (services_.artifactStore) {
      const auto folder = services_.artifactStore->directory(it->videoId);
      item.render = it->renderPath ? std::filesystem::path(*it->renderPath) : folder / ArtifactStore::FileName::render(id);
      if (autoThumbnail_) item.still = folder / ArtifactStore::FileName::vstill(id);
    } else if (it->renderPath) {
      item.render = std::filesystem::path(*it->renderPath);
    }
    items.push_back(std::move(item));
  }
  struct Estimate {
    double megabytes = 0;
    // Empty when no destination is set, which is different from 0, the value for a folder whose
    // free space can't be read.
    std::optional<double> availableGB;
  };
  estimates_.replace(
      [items = std::move(items), destination = destination_] {
        Estimate out;
        double bytes = 0;
        for (const auto& item : items) {
          const auto size = item.render ? regularFileSize(*item.render) : std::nullopt;
          // A clip whose file cannot be measured counts as 5 MB per minute.
          bytes += size ? static_cast<double>(*size) : item.seconds / 60 * 5 * bytesPerMB;
          // A missing still adds nothing, unlike a missing render, which falls back to the clip's
          // length.
          if (item.still) bytes += static_cast<double>(regularFileSize(*item.still).value_or(0));
        }
        out.megabytes = bytes / bytesPerMB;
        if (destination) {
          struct statvfs st {};
          double available = 0;
          if (::statvfs(destination->c_str(), &st) == 0) {
            // f_bavail is the space open to ordinary users, without the blocks reserved for root,
            // and it is counted in units of f_frsize.
            available = static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
          }
          out.availableGB = available / bytesPerGB;
        }
        return out;
      },
      [this](Estimate estimate) {
        bool changed = false;
        if (estimate.megabytes != estimatedSizeMB_) {
          estimatedSizeMB_ = estimate.megabytes;
          changed = true;
        }
        // Without a destination the last known free space and verdict stay as they were.
        if (estimate.availableGB) {
          if (*estimate.availableGB != availableSpaceGB_) {
            availableSpaceGB_ = *estimate.availableGB;
            changed = true;
          }
          // Asks for half as much again as the estimate: 2048 MB needs more than 3 GB free. The
          // comparison is strict, so 0 GB available fails even for an estimate of 0.
          const bool ok = availableSpaceGB_ > estimatedSizeMB_ / 1024 * 1.5;
          if (ok != diskSpaceOK_) {
            diskSpaceOK_ = ok;
            changed = true;
          }
        }
        if (changed) Q_EMIT estimatesChanged();
        Q_EMIT estimatesUpdated();
      });
}

// ---- The run --------------------------------------------------------------------------------------

void ExportViewModel::export_(const VideoID& videoId) {
  if (selected_.empty() || !destination_) return;
  RunPlan plan;
  plan.selected.assign(selected_.begin(), selected_.end());
  plan.destination = *destination_;
  plan.autoThumbnail = autoThumbnail_;
  plan.videoId = videoId;
  plan.database = services_.database;
  plan.artifacts = services_.artifactStore;
  plan.fault = copyFault_;

  // Raised before the reset, so reports still queued from an earlier run no longer match and can't
  // write into the cleared fields.
  ++runGeneration_;
  setIsExporting(true);
  setExportDone(false);
  setExportProgress(0);
  if (!clipProgress_.empty()) {
    clipProgress_.clear();
    rows_->refresh();
  }
  if (!completedExports_.empty()) {
    completedExports_.clear();
    Q_EMIT completedExportsChanged();
  }
  setExportError(std::nullopt);
  setFailedExportCount(0);
  log().info("Export started for %ld clips", static_cast<long>(plan.selected.size()));

  RunSink sink{QPointer<ExportViewModel>(this), runGeneration_};
  // The completion callback is empty because the results, including the end of the run, arrive
  // through the sink.
  runs_.run([plan = std::move(plan), sink] { performRun(plan, sink); }, [] {});
}

namespace {

// Works through the clips one at a time; a failing clip is logged and counted, and the loop goes
// on. Each clip ends in exactly one handled call, and the closing finished call comes after all of
// them.
void performRun(const RunPlan& plan, const ExportViewModel::RunSink& sink) {
  // Checked before taking a turn, so a run that can't start doesn't wait behind another one.
  if (!plan.database || !plan.artifacts) {
    log().error("Failed to load candidate records for export: %@", "the library is not available");
    sink.readFailed("the library is not available");
    return;
  }
  // Held until the function returns, covering the read and all copies. It needs a name: an unnamed
  // temporary would give the turn back at once.
  const auto turn = DestinationTurns::shared().take(plan.destination);

  std::vector<CandidateRecord> rows;
  try {
    rows = readRows(*plan.database, plan.selected);
  } catch (...) {
    const std::string description = platform::localizedDescription(std::current_exception());
    log().error("Failed to load candidate records for export: %@", description);
    sink.readFailed(description);
    return;
  }
  // Selected ids that the query didn't return. Counting them keeps the total equal to the
  // selection: 5 selected with 4 rows found gives n = 5.
  std::vector<ClipID> missing;
  for (const auto& id : plan.selected) {
    const auto text = id.uuidString();
    if (std::none_of(rows.begin(), rows.end(), [&](const CandidateRecord& r) { return r.id == text; })) {
      missing.push_back(id);
    }
  }

  const std::filesystem::path folder = plan.artifacts->directory(plan.videoId);
  // Opened once for all copies. O_DIRECTORY refuses anything but a folder, and O_CLOEXEC keeps the
  // descriptor out of programs started meanwhile.
  const int folderFd = ::open(plan.destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // errno is turned into text right away, before a later call can overwrite it. The run goes on
  // even if the folder can't be opened, so each clip is still reported as failed, with this
  // message.
  const std::string folderError = folderFd < 0 ? std::system_category().message(errno) : std::string();
  const std::size_t n = rows.size() + missing.size();
  std::size_t k = 0;
  int failed = 0;
  int copied = 0;

  for (const auto& row : rows) {
    ++k;
    const auto clip = ClipID::parse(row.id);
    if (!clip) {
      log().error("Skipping export of clip with malformed id: %s", row.id);
      ++failed;
      sink.handled(k, n);
      continue;
    }
    const std::string name = ArtifactStore::FileName::render(*clip);
    // The stored path is used when there is one, else the clip's usual file name in the video's
    // folder; both go through resolveArtifact before anything is copied.
    const std::filesystem::path source = row.renderPath ? std::filesystem::path(*row.renderPath) : folder / name;
    const auto resolved = resolveArtifact(folder, source);
    if (!resolved) {
      std::error_code error;
      // symlink_status doesn't follow the link itself, so a link to nothing also counts as present
      // and gets this more precise log line.
      if (std::filesystem::exists(std::filesystem::symlink_status(source, error))) {
        log().error("Render path of clip %s is not a file inside the video's folder: %s", clip->uuidString(),
                    source.string());
      }
      log().error("Render artifact not found: %s", name);
      ++failed;
      sink.handled(k, n);
      continue;
    }
    sink.clipStarted(*clip);
    const ExportCopyOutcome outcome =
        folderFd < 0 ? ExportCopyOutcome{false, folderError} : copyIntoFolder(folderFd, *resolved, name, plan.fault);
    if (!outcome.ok) {
      log().error("Failed to export %s: %@", name, outcome.message);
      ++failed;
      sink.handled(k, n);
      continue;
    }
    ++copied;
    sink.clipCopied(*clip, plan.destination / name);
    // The still is an extra: the clip already counts as copied, so a missing or failed still is
    // only logged and changes neither failed nor the error text. folderFd is valid here, because
    // the copy above couldn't have succeeded without it.
    if (plan.autoThumbnail) {
      const std::string stillName = ArtifactStore::FileName::vstill(*clip);
      if (const auto still = resolveArtifact(folder, folder / stillName)) {
        // The still is saved under a name beginning with "render_" and ending in ".jpg", not under
        // its name in the artifact folder.
        const std::string target = "render_" + clip->uuidString() + ".jpg";
        const ExportCopyOutcome stillOutcome = copyIntoFolder(folderFd, *still, target, plan.fault);
        if (!stillOutcome.ok) log().error("Thumbnail copy failed for %s: %s", row.id, stillOutcome.message);
      } else {
        log().error("Thumbnail artifact missing for %s: %s", row.id, stillName);
      }
    }
    sink.handled(k, n);
  }
  // These come after the stored rows and continue the same k, so the last one brings the progress
  // to 1.
  for (const auto& clip : missing) {
    ++k;
    log().error("Skipping export of clip without a stored row: %s", clip.uuidString());
    ++failed;
    sink.handled(k, n);
  }
  if (folderFd >= 0) ::close(folderFd);

  log().info("Export completed: %ld/%ld clips, %ld failed", static_cast<long>(copied), static_cast<long>(n),
             static_cast<long>(failed));
  sink.finished(failed, static_cast<int>(n));
}

}  // namespace

void ExportViewModel::revealInFileManager() {
  if (completedExports_.empty()) return;
  // Paths are appended in copy order, so the front is the first clip copied, which is the highest
  // scored one that succeeded.
  FileManagerReveal::showItem(completedExports_.front(), revealBus_ ? *revealBus_ : QDBusConnection::sessionBus());
}

// ---- The screen's actions -------------------------------------------------------------------------

void ExportViewModel::selectAll() {
  std::set<ClipID> all;
  for (const auto& c : candidates_) all.insert(c.id);
  setSelectedClipIds(std::move(all));
}

void ExportViewModel::clearSelection() { setSelectedClipIds({}); }

void ExportViewModel::toggleSelection(const QString& clipId) {
  const auto clip = ClipID::parse(clipId.toStdString());
  if (!clip) return;
  std::set<ClipID> next = selected_;
  // erase returns 0 when the id wasn't selected, and only then is it inserted. The change is made
  // on a copy so that setSelectedClipIds can compare old with new and notify.
  if (!next.erase(*clip)) next.insert(*clip);
  setSelectedClipIds(std::move(next));
}

void ExportViewModel::chooseDestination(const QUrl& folder) {
  if (!folder.isLocalFile()) return;
  // The destination has to be set before the estimate, which captures it. Picking the same folder
  // again notifies nobody but still measures its free space anew.
  setDestination(std::filesystem::path(folder.toLocalFile().toStdString()).lexically_normal());
  updateEstimates(std::vector<ClipID>(selected_.begin(), selected_.end()));
}

void ExportViewModel::startExport() {
  if (candidates_.empty()) return;
  // A run has a single video id, taken from the first candidate, and looks up every clip's files
  // in that video's folder, so the list must hold clips of one video.
  export_(candidates_.front().videoId);
}

}  // namespace kelvara
