/*
 * Measures artifact folders on a serial worker and publishes them as a sorted item list with a
 * total. load() gives each scan a generation number, and apply() accepts a result only while that
 * number is still the latest. Both removals go through remove(), which queues the work behind
 * earlier jobs, logs a failure and then loads again, so the list is rebuilt from disk and not
 * edited in place. Worker jobs capture copies of the handles they need, while members are changed
 * in the completions on the GUI thread.
 */
#include "app/Settings/Storage/StorageViewModel.h"

#include <sys/stat.h>

#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <numeric>

#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"
#include "app/Settings/Storage/ByteCountText.h"
#include "app/Foundation/FileManagerReveal.h"
#include "app/Settings/Storage/StorageScan.h"

namespace kelvara {
namespace {

std::optional<VideoID> parseId(const QString& text) { return VideoID::parse(text.toStdString()); }

}  // namespace

StorageViewModel::StorageViewModel(QObject* parent) : StorageViewModel(ServiceHandles{}, parent) {}

StorageViewModel::StorageViewModel(ServiceHandles services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      reveal_([](const std::filesystem::path& path) { FileManagerReveal::showItem(path); }) {}

// Removals already queued still run after the model is gone (they hold the store, never the
// model); nothing waits for them here.
StorageViewModel::~StorageViewModel() = default;

void StorageViewModel::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  // A model already shown over other services (a screen may hand them over only after it
  // appeared) shows what the new ones hold.
  if (generation_ > 0) load();
}

void StorageViewModel::setRevealHandler(RevealHandler handler) { reveal_ = std::move(handler); }

QVariantList StorageViewModel::itemsForView() const {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(items_.size()));
  for (const auto& item : items_) {
    list.append(QVariantMap{{QStringLiteral("videoId"), QString::fromStdString(item.videoId.uuidString())},
                            {QStringLiteral("title"), QString::fromStdString(item.title)},
                            {QStringLiteral("isOrphan"), item.isOrphan},
                            {QStringLiteral("size"), static_cast<qint64>(item.size)},
                            {QStringLiteral("sizeText"), formatByteCountFileStyle(item.size)}});
  }
  return list;
}

void StorageViewModel::setLoading(bool loading) {
  // A load() started while another is running leaves the flag true and sends no second signal.
  if (loading == isLoading_) return;
  isLoading_ = loading;
  Q_EMIT isLoadingChanged();
}

void StorageViewModel::load() {
  // Makes every earlier scan stale: after two quick calls the latest number is 2, so the result
  // carrying 1 is dropped in apply().
  const std::uint64_t generation = ++generation_;
  setLoading(true);
  if (!services_.artifactStore) {
    // Applied inside this call, so isLoading goes true and back to false before load() returns. A
    // scan still running over earlier services is dropped, since the number has moved on.
    apply(generation, storage::StorageScan{});
    return;
  }
  // The job has its own copies of the handles, so setServices() can replace services_ while it
  // runs.
  work_.run([store = services_.artifactStore,
             database = services_.database] { return storage::scanStorage(*store, database); },
            [this, generation](storage::StorageScan scan) { apply(generation, scan); });
}

void StorageViewModel::apply(std::uint64_t generation, const storage::StorageScan& scan) {
  if (generation != generation_) return;  // a later load() is on its way
  std::vector<Item> items;
  items.reserve(scan.entries.size());
  for (const auto& entry : scan.entries) {
    Item item{entry.videoId, {}, false, entry.bytes};
    // A missing title means an orphan only if the titles could be read. After a failed read it
    // proves nothing, so the item stays a library video and the tab does not offer to delete its
    // folder.
    if (const auto found = scan.titles.find(entry.videoId.uuidString()); found != scan.titles.end()) {
      item.title = found->second;
    } else if (scan.titleReadFailed) {
      item.title = tr("Untitled video").toStdString();
    } else {
      item.title = tr("Orphaned analysis").toStdString();
      item.isOrphan = true;
    }
    items.push_back(std::move(item));
  }
  // Largest first; equal sizes keep the order the file system listed them in.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.size > b.size; });
  // Stored before the signal, because receivers read items() from their slots.
  items_ = std::move(items);
  Q_EMIT itemsChanged();
  // The type of the start value is the type of the running sum: a plain 0 would make it int, too
  // small for a total of 3,000,000,000 bytes.
  const qint64 total = std::accumulate(items_.begin(), items_.end(), qint64{0},
                                       [](qint64 sum, const Item& item) { return sum + item.size; });
  if (total != totalSize_) {
    totalSize_ = total;
    Q_EMIT totalSizeChanged();
  }
  // Comes after the items and the total, so whoever waits for isLoading to turn false finds both
  // up to date.
  setLoading(false);
  Q_EMIT loadFinished();
}

void StorageViewModel::reclaim(const VideoID& videoId) { remove(videoId, Removal::renderOutputs); }

void StorageViewModel::deleteOrphan(const VideoID& videoId) { remove(videoId, Removal::wholeFolder); }

void StorageViewModel::remove(const VideoID& videoId, Removal removal) {
  if (!services_.artifactStore) return;
  work_.run(
      [store = services_.artifactStore, videoId, removal] {
        // A failure ends here as a log line and the job returns normally, so the load() below
        // follows a failed removal as it does a successful one. That matters when a removal
        // stopped half-way and the sizes have changed.
        try {
          if (removal == Removal::renderOutputs) {
            storage::removeRenderOutputs(*store, videoId);
          } else {
            store->deleteAll(videoId);
          }
        } catch (...) {
          const char* format = removal == Removal::renderOutputs ? "Storage: reclaim failed for %s: %s"
                                                                  : "Storage: orphan delete failed for %s: %s";
          KelvaraLog::app().error(format, videoId.uuidString(), platform::localizedDescription(std::current_exception()));
        }
      },
      [this] { load(); });
}

void StorageViewModel::revealInFileManager(const VideoID& videoId) {
  // An empty handler can be set through setRevealHandler(), and calling an empty std::function
  // throws.
  if (!services_.artifactStore || !reveal_) return;
  const auto folder = services_.artifactStore->directory(videoId);
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link counts as existing even when its target is
  // gone.
  if (::lstat(folder.c_str(), &st) != 0) return;
  reveal_(folder);
}

void StorageViewModel::revealBaseFolder() {
  if (!services_.artifactStore || !reveal_) return;
  reveal_(services_.artifactStore->baseDirectory());
}

void StorageViewModel::reclaim(const QString& videoId) {
  // Overload resolution picks the VideoID version here, since the parsed id is no QString; the two
  // overloads below work the same way.
  if (const auto id = parseId(videoId)) reclaim(*id);
}

void StorageViewModel::deleteOrphan(const QString& videoId) {
  if (const auto id = parseId(videoId)) deleteOrphan(*id);
}

void StorageViewModel::revealInFileManager(const QString& videoId) {
  if (const auto id = parseId(videoId)) revealInFileManager(*id);
}

}  // namespace kelvara
