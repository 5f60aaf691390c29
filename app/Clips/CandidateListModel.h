#pragma once
// The clips the grid or list shows, as a QML list model: one row per displayed clip, in display
// order, keyed by clip id. The view model owns it and tells it the new order; the model turns
// a change of order into row moves (cards keep their delegates), a filter change into row
// inserts and removals, and a change of a clip's values into dataChanged of that row. A reset
// happens only when the view model loads a new set of clips. GUI thread only.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <vector>

#include "SharedModels/Identifiers.h"
#include "app/Foundation/KeyedListModel.h"

namespace kelvara {

class CandidateListModel : public KeyedListModel {
  Q_OBJECT

 public:
  enum Role {
    clipIdRole = Qt::UserRole + 1,
    candidateIndexRole,
    startSecondsRole,
    endSecondsRole,
    thumbnailUrlRole,
    paletteSeedRole,
    paletteIndexRole,
    stageRole,
    framingIssueRole,
    renderAvailableRole,
    selectedRole,
    editedRole,
    focusedRole,
    qualityScoreRole,
    hasColdOpenRole,
    coldOpenSecondsRole,
    shownTaglineRole,
    rankPositionRole,
    rankCountRole,
    defectTextsRole,
  };
  Q_ENUM(Role)

  /// The value of one role of the clip at a row (row is its 0-based display place).
  using DataSource = std::function<QVariant(const ClipID&, int row, int role)>;

  explicit CandidateListModel(DataSource source, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const std::vector<ClipID>& ids() const { return ids_; }
  /// -1 when not shown.
  int rowOf(const ClipID& clip) const;

  /// A new set of clips: a reset.
  void reset(std::vector<ClipID> ids);
  /// The same clips or a part of them in a new order: removals, moves and inserts, then
  /// dataChanged of the places (candidateIndex, paletteSeed) of rows that moved.
  void update(const std::vector<ClipID>& ids);
  /// dataChanged of the clip's row for the roles (every role when empty); nothing when hidden.
  void refresh(const ClipID& clip, const QList<int>& roles = {});
  /// dataChanged of every row for the roles.
  void refreshAll(const QList<int>& roles = {});

 private:
  DataSource source_;
  std::vector<ClipID> ids_;
};

}  // namespace kelvara
