#include "app/Clips/CandidateListModel.h"

#include <algorithm>
#include <set>

namespace kelvara {

CandidateListModel::CandidateListModel(DataSource source, QObject* parent)
    : QAbstractListModel(parent), source_(std::move(source)) {}

int CandidateListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ids_.size());
}

QVariant CandidateListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  return source_(ids_[static_cast<std::size_t>(index.row())], index.row(), role);
}

QHash<int, QByteArray> CandidateListModel::roleNames() const {
  return {
      {clipIdRole, "clipId"},
      {candidateIndexRole, "candidateIndex"},
      {startSecondsRole, "startSeconds"},
      {endSecondsRole, "endSeconds"},
      {thumbnailUrlRole, "thumbnailUrl"},
      {paletteSeedRole, "paletteSeed"},
      {paletteIndexRole, "paletteIndex"},
      {stageRole, "stage"},
      {framingIssueRole, "framingIssue"},
      {renderAvailableRole, "renderAvailable"},
      {selectedRole, "selected"},
      {editedRole, "edited"},
      {focusedRole, "focused"},
      {qualityScoreRole, "qualityScore"},
      {hasColdOpenRole, "hasColdOpen"},
      {coldOpenSecondsRole, "coldOpenSeconds"},
      {shownTaglineRole, "shownTagline"},
      {rankPositionRole, "rankPosition"},
      {rankCountRole, "rankCount"},
      {defectTextsRole, "defectTexts"},
  };
}

int CandidateListModel::rowOf(const ClipID& clip) const {
  const auto it = std::find(ids_.begin(), ids_.end(), clip);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

void CandidateListModel::reset(std::vector<ClipID> ids) {
  beginResetModel();
  ids_ = std::move(ids);
  endResetModel();
}

void CandidateListModel::update(const std::vector<ClipID>& target) {
  const std::vector<ClipID> before = ids_;
  const std::set<ClipID> wanted(target.begin(), target.end());
  // Removals, from the back so the rows above keep their places.
  for (int row = static_cast<int>(ids_.size()) - 1; row >= 0; --row) {
    if (wanted.contains(ids_[static_cast<std::size_t>(row)])) continue;
    beginRemoveRows({}, row, row);
    ids_.erase(ids_.begin() + row);
    endRemoveRows();
  }
  // Then each place from the top: the clip that belongs there moves up, or comes in.
  for (int row = 0; row < static_cast<int>(target.size()); ++row) {
    const ClipID& clip = target[static_cast<std::size_t>(row)];
    if (row < static_cast<int>(ids_.size()) && ids_[static_cast<std::size_t>(row)] == clip) continue;
    const auto found = std::find(ids_.begin() + row, ids_.end(), clip);
    if (found == ids_.end()) {
      beginInsertRows({}, row, row);
      ids_.insert(ids_.begin() + row, clip);
      endInsertRows();
    } else {
      const int from = static_cast<int>(found - ids_.begin());
      beginMoveRows({}, from, from, {}, row);
      ids_.erase(found);
      ids_.insert(ids_.begin() + row, clip);
      endMoveRows();
    }
  }
  // A row's number and placeholder seed follow its place.
  for (int row = 0; row < static_cast<int>(ids_.size()); ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (r < before.size() && before[r] == ids_[r]) continue;
    const auto at = index(row);
    Q_EMIT dataChanged(at, at, {candidateIndexRole, paletteSeedRole});
  }
}

void CandidateListModel::refresh(const ClipID& clip, const QList<int>& roles) {
  const int row = rowOf(clip);
  if (row < 0) return;
  const auto at = index(row);
  Q_EMIT dataChanged(at, at, roles);
}

void CandidateListModel::refreshAll(const QList<int>& roles) {
  if (ids_.empty()) return;
  Q_EMIT dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1), roles);
}

}  // namespace kelvara
