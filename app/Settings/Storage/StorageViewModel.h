#pragma once
// The storage screen's model: how much disk space each video's artifact folder takes, which
// library video it belongs to (or that it belongs to none: an orphan), the folders sorted
// largest first with their total, and the screen's actions on one folder: reclaim a video's
// rendered clips, delete an orphan's whole folder, show a folder in the file manager.
//
// Contract
// - A QObject of the GUI thread: every property, signal and call belongs there.
// - load() returns at once. The scan (every file of every artifact folder, StorageScan.h) and the
//   one title read run on the model's serial worker; the result comes back through the GUI
//   thread's event loop and is applied only when no later load() was started meanwhile, so a
//   superseded scan never overwrites a newer one. When a result is applied, `items` changes
//   (always notified), then `totalSize` (notified only on a change), then `isLoading` turns
//   false, then loadFinished(). Until then the previous items and total stay.
// - reclaim() and deleteOrphan() queue their removal on the same worker, behind any scan queued
//   before them, and start a load() when it has ended, whether it succeeded or not. A failure
//   (a folder that is a link, an entry that cannot be removed, also half-way through) is logged
//   at error level to the "App" logger ("Storage: reclaim failed for %s: %s", "Storage: orphan
//   delete failed for %s: %s"); the reload then shows what is left. Nothing is thrown or kept as
//   error state. A missing folder is no error. The database is never written.
// - deleteOrphan() removes the folder without following links (a link inside is removed, never
//   what it points to); it does not check that the video is an orphan, which is the screen's
//   choice. Only canonical video-id folders inside the base folder are ever touched.
// - Destroying the model never waits for the worker: removals already asked for run to their
//   end, their results are dropped.
// - Without services (a default ServiceHandles) the model stays empty and its actions do nothing.
//   Services set after the first load() start a new load over them.
//
// From QML: `StorageViewModel { services: … }`, `items` as a list of maps {videoId, title,
// isOrphan, size, sizeText}; the actions take the video id's text.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SharedModels/Identifiers.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

namespace storage {
struct StorageScan;
}

class StorageViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QVariantList items READ itemsForView NOTIFY itemsChanged)
  Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY totalSizeChanged)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

 public:
  /// One video's artifact folder.
  struct Item {
    VideoID videoId;
    std::string title;     ///< the library title, or "Orphaned analysis" / "Untitled video"
    bool isOrphan = false;  ///< no library row has this id (never set after a failed title read)
    std::int64_t size = 0;  ///< bytes allocated on disk by the folder tree
    bool operator==(const Item&) const = default;
  };

  /// Opens the given path in the file manager (tests replace it; the default is FileManagerReveal).
  using RevealHandler = std::function<void(const std::filesystem::path&)>;

  explicit StorageViewModel(QObject* parent = nullptr);
  explicit StorageViewModel(ServiceHandles services, QObject* parent = nullptr);
  ~StorageViewModel() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);

  const std::vector<Item>& items() const { return items_; }
  QVariantList itemsForView() const;
  qint64 totalSize() const { return totalSize_; }
  bool isLoading() const { return isLoading_; }

  Q_INVOKABLE void load();
  void reclaim(const VideoID& videoId);
  void deleteOrphan(const VideoID& videoId);
  /// Shows <base>/<ID> in the file manager when something exists there; otherwise nothing.
  void revealInFileManager(const VideoID& videoId);
  /// Shows the artifact store's base folder, whether or not it exists yet.
  Q_INVOKABLE void revealBaseFolder();

  // The same for QML, by id text; a text that is not a video id does nothing.
  Q_INVOKABLE void reclaim(const QString& videoId);
  Q_INVOKABLE void deleteOrphan(const QString& videoId);
  Q_INVOKABLE void revealInFileManager(const QString& videoId);

  void setRevealHandler(RevealHandler handler);

 Q_SIGNALS:
  void servicesChanged();
  void itemsChanged();
  void totalSizeChanged();
  void isLoadingChanged();
  /// After a load's result was applied (not for superseded ones).
  void loadFinished();

 private:
  enum class Removal { renderOutputs, wholeFolder };
  void remove(const VideoID& videoId, Removal removal);
  void apply(std::uint64_t generation, const storage::StorageScan& scan);
  void setLoading(bool loading);

  ServiceHandles services_;
  // Scans and removals one at a time, in order: a removal never overtakes the scan it follows.
  BackgroundWork work_{BackgroundWork::Order::serial};
  RevealHandler reveal_;
  std::vector<Item> items_;
  qint64 totalSize_ = 0;
  bool isLoading_ = false;
  std::uint64_t generation_ = 0;  // of the latest load() started
};

}  // namespace kelvara
