/*
 * Turns a child StorageViewModel's items into display rows and holds the folder action that waits
 * for a confirmation. The first appear() makes the child and forwards its change signals as this
 * object's own, so bindings read rows() and totalText() again. A request looks an item up by its
 * id text and keeps a copy; the matching confirm takes the id from that copy, clears it and passes
 * the id to the child. Until the first appear() there is no child, so requests find nothing and
 * rows() gives the placeholder.
 */
#include "app/Settings/Storage/StorageSettingsTabModel.h"

#include <QVariantMap>

#include "app/Foundation/AppServices.h"
#include "app/Settings/Storage/ByteCountText.h"

namespace kelvara {

StorageSettingsTabModel::StorageSettingsTabModel(QObject* parent) : QObject(parent) {}

void StorageSettingsTabModel::componentComplete() {
  if (services_.available()) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // By the time this runs, setServices() may have supplied handles, so availability is checked
    // again and those handles are kept.
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.available()) setServices(*handles);
  });
}

void StorageSettingsTabModel::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  // The child starts a new load over the new services if it has loaded before.
  if (viewModel_) viewModel_->setServices(services_);
  Q_EMIT servicesChanged();
}

void StorageSettingsTabModel::appear() {
  if (!viewModel_) {
    // Owned by this object; the operations it started go on without it (StorageViewModel.h).
    viewModel_ = new StorageViewModel(services_, this);
    // Connected before load(): without an artifact store, load() applies an empty result and emits
    // itemsChanged inside the call.
    connect(viewModel_, &StorageViewModel::itemsChanged, this, &StorageSettingsTabModel::rowsChanged);
    connect(viewModel_, &StorageViewModel::totalSizeChanged, this, &StorageSettingsTabModel::totalTextChanged);
    Q_EMIT viewModelChanged();
    Q_EMIT rowsChanged();
    Q_EMIT totalTextChanged();
  }
  viewModel_->load();
}

QString StorageSettingsTabModel::totalText() const {
  return formatByteCountFileStyle(viewModel_ ? viewModel_->totalSize() : 0);
}

QVariantList StorageSettingsTabModel::rows() const {
  const std::vector<StorageViewModel::Item> none;
  const auto& items = viewModel_ ? viewModel_->items() : none;
  QVariantList rows;
  // Items are also empty while the first scan runs, so the placeholder shows then too.
  if (items.empty()) {
    rows.append(QVariantMap{{QStringLiteral("label"), tr("No stored clips")},
                            {QStringLiteral("sub"), tr("Imported and analyzed videos appear here.")},
                            {QStringLiteral("showDivider"), false},
                            {QStringLiteral("isPlaceholder"), true}});
    return rows;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    // showDivider is false for the last row: with three items it is true at i = 0 and 1, and false
    // at 2, where 3 < 3 fails.
    rows.append(QVariantMap{
        {QStringLiteral("videoId"), QString::fromStdString(item.videoId.uuidString())},
        {QStringLiteral("label"), QString::fromStdString(item.title)},
        {QStringLiteral("sub"), item.isOrphan ? tr("No longer in your library.") : QString()},
        {QStringLiteral("showDivider"), i + 1 < items.size()},
        {QStringLiteral("sizeText"), formatByteCountFileStyle(item.size)},
        {QStringLiteral("isOrphan"), item.isOrphan},
        {QStringLiteral("destructiveEntry"), item.isOrphan ? tr("Delete…") : tr("Reclaim render files…")},
        {QStringLiteral("isPlaceholder"), false}});
  }
  return rows;
}

QString StorageSettingsTabModel::reclaimMessage(const QString& title) {
  // The title is filled in by a single pass, so a title that itself contains %1 appears as typed.
  return tr("Frees the rendered clips for “%1”. Re-render them anytime with Restyle — no credits, no re-analysis.")
      .arg(title);
}

QString StorageSettingsTabModel::deleteButtonText(std::int64_t size) {
  return tr("Delete %1").arg(formatByteCountFileStyle(size));
}

QString StorageSettingsTabModel::reclaimMessage() const {
  return pendingReclaim_ ? reclaimMessage(QString::fromStdString(pendingReclaim_->title)) : QString();
}

QString StorageSettingsTabModel::deleteButtonText() const {
  return pendingDelete_ ? deleteButtonText(pendingDelete_->size) : QString();
}

std::optional<StorageViewModel::Item> StorageSettingsTabModel::itemFor(const QString& videoId) const {
  if (!viewModel_) return std::nullopt;
  // Ids are compared in parsed form; text that is not an id gives nothing, just as an unknown id
  // does.
  const auto id = VideoID::parse(videoId.toStdString());
  if (!id) return std::nullopt;
  for (const auto& item : viewModel_->items()) {
    if (item.videoId == *id) return item;
  }
  return std::nullopt;
}

void StorageSettingsTabModel::revealRow(const QString& videoId) {
  if (viewModel_) viewModel_->revealInFileManager(videoId);
}

void StorageSettingsTabModel::revealBaseFolder() {
  if (viewModel_) viewModel_->revealBaseFolder();
}

void StorageSettingsTabModel::requestReclaim(const QString& videoId) {
  const auto item = itemFor(videoId);
  if (!item || item->isOrphan) return;
  pendingReclaim_ = item;
  Q_EMIT pendingReclaimChanged();
}

void StorageSettingsTabModel::requestDelete(const QString& videoId) {
  const auto item = itemFor(videoId);
  // StorageViewModel::deleteOrphan() makes no such check itself. After a failed title read no item
  // is marked as an orphan, so a delete request is refused here.
  if (!item || !item->isOrphan) return;
  pendingDelete_ = item;
  Q_EMIT pendingDeleteChanged();
}

void StorageSettingsTabModel::confirmReclaim() {
  if (!pendingReclaim_) return;
  // Copied out first, because dismissReclaim() destroys the item that holds it.
  const VideoID id = pendingReclaim_->videoId;
  dismissReclaim();
  if (viewModel_) viewModel_->reclaim(id);
}

void StorageSettingsTabModel::confirmDelete() {
  if (!pendingDelete_) return;
  const VideoID id = pendingDelete_->videoId;
  dismissDelete();
  if (viewModel_) viewModel_->deleteOrphan(id);
}

void StorageSettingsTabModel::dismissReclaim() {
  if (!pendingReclaim_) return;
  pendingReclaim_.reset();
  Q_EMIT pendingReclaimChanged();
}

void StorageSettingsTabModel::dismissDelete() {
  // Closing a dialog after its confirm can lead here again; with nothing pending, no second signal
  // goes out.
  if (!pendingDelete_) return;
  pendingDelete_.reset();
  Q_EMIT pendingDeleteChanged();
}

}  // namespace kelvara
