#include "app/Library/SidebarRowModel.h"

#include "app/Library/SidebarController.h"

#include <QSet>

namespace kelvara {

SidebarRowModel::SidebarRowModel(QObject* parent) : KeyedListModel(parent) {}

int SidebarRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant SidebarRowModel::data(const QModelIndex& index, int role) const {
  if (role != sidebarRowRole || !index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  return made_.value(ids_[static_cast<std::size_t>(index.row())]).row;
}

QHash<int, QByteArray> SidebarRowModel::roleNames() const { return {{sidebarRowRole, "sidebarRow"}}; }

QVariantList SidebarRowModel::list() const {
  QVariantList out;
  out.reserve(static_cast<qsizetype>(ids_.size()));
  for (const QString& id : ids_) out.append(made_.value(id).row);
  return out;
}

void SidebarRowModel::setVideos(const std::vector<LibraryVideo>& shown) {
  const std::uint64_t previous = generation_++;  // the list shown until now
  std::vector<QString> target;
  target.reserve(shown.size());
  QSet<QString> changed;  // shown before and now, with other values (renamed, its poster made)
  qsizetype incoming = 0;
  for (const LibraryVideo& v : shown) {
    const QString id = QString::fromStdString(v.id.uuidString());
    // A video's map is made again only when the video changed: a keystroke that brings rows back
    // reuses theirs (and a view comparing maps finds the same shared ones).
    auto made = made_.find(id);
    if (made == made_.end()) {
      made = made_.insert(id, MadeRow{v, sidebar::row(v), 0});
      ++incoming;
    } else {
      if (made->seen == generation_) continue;  // one row a video
      const bool wasShown = made->seen == previous;
      if (!wasShown) ++incoming;
      if (made->video != v) {
        QVariantMap row = sidebar::row(v);
        if (wasShown && row != made->row) changed.insert(id);
        made->video = v;
        made->row = std::move(row);
      }
    }
    made->seen = generation_;
    target.push_back(id);
  }
  // Many rows coming in (a filter cleared): the rows shown leave first (and a view lays itself
  // out then, setting their delegates aside), and then every row comes in, so the view takes
  // its delegates back for the new rows instead of making a screenful anew above the ones it
  // keeps.
  if (incoming > kManyIncoming && !ids_.empty()) {
    beginRemoveRows({}, 0, static_cast<int>(ids_.size()) - 1);
    ids_.clear();
    endRemoveRows();
    Q_EMIT shownRowsLeft();
    beginInsertRows({}, 0, static_cast<int>(target.size()) - 1);
    ids_ = std::move(target);
    endInsertRows();
  } else {
    // Rows leaving read their old maps and rows coming in their new ones, all kept in made_.
    updateKeyedRows(ids_, target);
    for (int row = 0; !changed.isEmpty() && row < static_cast<int>(ids_.size()); ++row) {
      if (!changed.contains(ids_[static_cast<std::size_t>(row)])) continue;
      const QModelIndex at = index(row);
      Q_EMIT dataChanged(at, at, {sidebarRowRole});
    }
  }
  // Maps not shown for a while (mostly deleted videos) are let go.
  if (generation_ % kForgetAfter == 0) {
    made_.removeIf([this](const auto& made) { return made.value().seen + kForgetAfter < generation_; });
  }
}

}  // namespace kelvara
