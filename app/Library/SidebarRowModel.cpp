#include "app/Library/SidebarRowModel.h"

#include "app/Library/SidebarController.h"

#include <algorithm>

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
  ++generation_;
  for (const LibraryVideo& v : shown) {
    const QString id = QString::fromStdString(v.id.uuidString());
    if (rows.contains(id)) continue;  // one row a video
    // A video's map is made again only when the video changed: a keystroke that brings rows back
    // reuses theirs (and a view comparing maps finds the same shared ones).
    auto made = made_.find(id);
    if (made == made_.end() || made->video != v) made = made_.insert(id, MadeRow{v, sidebar::row(v), 0});
    made->seen = generation_;
    target.push_back(id);
    rows.insert(id, made->row);
  }
  // Maps not shown for a while (mostly deleted videos) are let go.
  if (generation_ % kForgetAfter == 0) {
    made_.removeIf([this](const auto& made) { return made.value().seen + kForgetAfter < generation_; });
  }
  // Many rows coming in (a filter cleared): the rows shown leave first (and a view lays itself
  // out then, setting their delegates aside), and then every row comes in, so the view takes
  // its delegates back for the new rows instead of making a screenful anew above the ones it
  // keeps.
  const auto incoming = std::count_if(target.begin(), target.end(), [&](const QString& id) { return !rows_.contains(id); });
  if (incoming > kManyIncoming && !ids_.empty()) {
    beginRemoveRows({}, 0, static_cast<int>(ids_.size()) - 1);
    ids_.clear();
    endRemoveRows();
    Q_EMIT shownRowsLeft();
    beginInsertRows({}, 0, static_cast<int>(target.size()) - 1);
    ids_ = std::move(target);
    rows_ = std::move(rows);
    endInsertRows();
    return;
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
