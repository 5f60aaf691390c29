/*
 * Keeps the shown clips as an ordered vector of ids and fetches each value through the source_
 * callback when a view asks, so no clip values are stored here. update changes the order; refresh
 * and refreshAll just announce that rows must be read again. The owner therefore has to change its
 * own values before calling them.
 */
#include "app/Clips/CandidateListModel.h"

#include <algorithm>

namespace kelvara {

CandidateListModel::CandidateListModel(DataSource source, QObject* parent)
    : KeyedListModel(parent), source_(std::move(source)) {}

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
  // A linear search, so the cost grows with the number of shown clips; a clip the filter hides
  // gives -1.
  const auto it = std::find(ids_.begin(), ids_.end(), clip);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

void CandidateListModel::reset(std::vector<ClipID> ids) {
  beginResetModel();
  ids_ = std::move(ids);
  endResetModel();
}

void CandidateListModel::update(const std::vector<ClipID>& target) {
  // The old order is copied because ids_ is edited in place, and the loop below needs both to find
  // places whose clip changed. From A B C to A C, row 1 is announced and row 0 is not.
  const std::vector<ClipID> before = ids_;
  updateKeyedRows(ids_, target);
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
  // Without this an empty list would announce a range ending at row -1.
  if (ids_.empty()) return;
  Q_EMIT dataChanged(index(0), index(static_cast<int>(ids_.size()) - 1), roles);
}

}  // namespace kelvara
