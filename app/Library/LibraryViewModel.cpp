#include "app/Library/LibraryViewModel.h"

#include <QPointer>

#include <filesystem>
#include <system_error>

#include "PipelineKit/Storage/LibraryStore.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("LibraryViewModel");
  return logger;
}

class RenderInProgressError final : public platform::LocalizedError {
 public:
  std::string localizedDescription() const override {
    return "Its clips are being rendered right now. Try again when the render has finished.";
  }
  const char* what() const noexcept override { return "the video's render lock is held by a running render"; }
};

}  // namespace

LibraryViewModel::LibraryViewModel(QObject* parent) : QObject(parent) {}

LibraryViewModel::~LibraryViewModel() = default;

void LibraryViewModel::componentComplete() {
  if (services_.available()) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.available()) setServices(*handles);
  });
}

void LibraryViewModel::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  const std::uint64_t generation = ++servicesGeneration_;
  activeObservation_.reset();
  applyActiveProcessing(std::nullopt);
  Q_EMIT servicesChanged();
  if (services_.jobStore) {
    // The first fetch runs inside observe(): start it on a worker so the GUI never waits for
    // the queue.
    auto observation = std::make_shared<std::unique_ptr<platform::DatabaseObservation>>();
    QPointer<LibraryViewModel> guard(this);
    platform::Executor toGui = [guard](platform::Job job) { postToGuiThread(guard, std::move(job)); };
    background_.run(
        [jobStore = services_.jobStore, observation, guard, toGui] {
          try {
            *observation = std::make_unique<platform::DatabaseObservation>(jobStore->observeActiveVideo(
                [guard](std::optional<VideoID> id) {
                  if (guard) guard->applyActiveProcessing(id);
                },
                [](std::exception_ptr) {}, toGui));
          } catch (...) {
            // Without the observation no video counts as being analysed.
          }
        },
        [this, observation, generation] {
          if (servicesGeneration_ != generation) return;  // replaced meanwhile
          activeObservation_ = std::move(*observation);
        });
  }
  loadProjects({});
}

void LibraryViewModel::applyActiveProcessing(std::optional<VideoID> id) {
  if (id == activeProcessingVideoId_) return;
  activeProcessingVideoId_ = id;
  Q_EMIT activeProcessingVideoIdChanged();
}

std::vector<LibraryVideo> LibraryViewModel::filteredProjects() const {
  if (searchText_.isEmpty()) return projects_;
  const QString needle = searchText_.toCaseFolded();
  std::vector<LibraryVideo> out;
  for (const auto& v : projects_) {
    if (QString::fromStdString(v.title).toCaseFolded().contains(needle)) out.push_back(v);
  }
  return out;
}

void LibraryViewModel::setSearchText(const QString& text) {
  if (text == searchText_) return;
  searchText_ = text;
  Q_EMIT searchTextChanged();
  Q_EMIT projectsChanged();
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

void LibraryViewModel::loadProjects(std::function<void()> done) {
  const std::uint64_t generation = ++loadGeneration_;
  struct Outcome {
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
          guard->projects_ = std::move(*outcome->videos);
          Q_EMIT guard->projectsChanged();
        }
        if (done) done();
      });
}

void LibraryViewModel::resetForReanalysis(const LibraryVideo& video, Completion done) {
  clearAnalysis(video, "Reset video for re-analysis: %s", std::move(done));
}

void LibraryViewModel::cancelAnalysis(const LibraryVideo& video, Completion done) {
  clearAnalysis(video, "Cancelled analysis for video: %s", std::move(done));
}

void LibraryViewModel::clearAnalysis(const LibraryVideo& video, const char* logLine, Completion done) {
  auto error = std::make_shared<std::exception_ptr>();
  completions_.run(
      [jobStore = services_.jobStore, store = services_.artifactStore, id = video.id, logLine, error] {
        try {
          if (!jobStore || !store) throw platform::DescribedError("The library isn't available.");
          std::error_code ec;
          const bool hasFolder = std::filesystem::exists(std::filesystem::symlink_status(store->directory(id), ec));
          // Held across the whole clean-up, so a render of this video never starts halfway.
          std::optional<VideoRenderLock> lock;
          if (hasFolder) {
            lock.emplace(*store, id, std::try_to_lock);
            if (!lock->owns()) throw RenderInProgressError();
          }
          const std::string text = id.uuidString();
          jobStore->clearAnalysis(id);
          if (hasFolder) store->clearAnalysis(id);
          log().info(logLine, text);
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

QVariantList LibraryViewModel::projectList() const { return LibraryVideoItem::toList(projects_); }
QVariantList LibraryViewModel::filteredProjectList() const { return LibraryVideoItem::toList(filteredProjects()); }
QString LibraryViewModel::selectedProjectText() const { return optionalIdText(selectedProject_); }
void LibraryViewModel::setSelectedProjectText(const QString& text) { setSelectedProject(optionalIdFromText(text)); }
QString LibraryViewModel::lastImportedVideoIdText() const { return optionalIdText(lastImportedVideoId_); }
QString LibraryViewModel::activeProcessingVideoIdText() const { return optionalIdText(activeProcessingVideoId_); }

}  // namespace kelvara
