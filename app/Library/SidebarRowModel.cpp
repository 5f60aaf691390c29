#include "app/Library/SidebarRowModel.h"

#include "app/Library/SidebarController.h"

namespace kelvara {

SidebarRowModel::SidebarRowModel(QObject* parent) : KeyedListModel(parent) {}

int SidebarRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant SidebarRowModel::data(const QModelIndex& index, int role) const {
  if (role != sidebarRowRole || !index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  return rows_.value(ids_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> SidebarRowModel::roleNames() const { return {{sidebarRowRole, "sidebarRow"}}; }

QVariantList SidebarRowModel::list() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(ids_.size()));
  for (const QString& id : ids_) out.append(rows_.value(id));
  return out;
}

void SidebarRowModel::setVideos(const std::vector<LibraryVideo>& shown) {
  std::vector<QString> target;
  QHash<QString, QVariantMap> rows;
  target.reserve(shown.size());
  for (const LibraryVideo& v : shown) {
    QVariantMap row = sidebar::row(v);
    const QString id = row.value(QStringLiteral("id")).toString();
    if (rows.contains(id)) continue;  // one row a video
    target.push_back(id);
    rows.insert(id, std::move(row));
  }
  QHash<QString, QVariantMap> before = std::move(rows_);
  // The rows coming in are read from the new maps as they are inserted.
  rows_ = before;
  for (auto it = rows.cbegin(); it != rows.cend(); ++it) rows_.insert(it.key(), it.value());
  updateKeyedRows(ids_, target);
  rows_ = std::move(rows);
  // A row that stayed but changed (renamed, its poster made) is told so.
  for (int row = 0; row < static_cast<int>(ids_.size()); ++row) {
    const QString& id = ids_[static_cast<std::size_t>(row)];
    const auto old = before.constFind(id);
    if (old != before.cend() && *old != rows_.value(id)) {
      const QModelIndex at = index(row);
      Q_EMIT dataChanged(at, at, {sidebarRowRole});
    }
  }
}

}  // namespace kelvara
