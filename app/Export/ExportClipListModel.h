#pragma once
// The export screen's clip list: one row per candidate of its ExportViewModel, in the model's
// order, with what a row shows derived from the candidate and the model's selection and run
// (ExportFormat). The view model owns it and tells it when rows change. GUI thread only.

#include <QAbstractListModel>
#include <QHash>
#include <QByteArray>

#include <functional>

#include "SharedModels/Identifiers.h"

namespace kelvara {

class ExportViewModel;

class ExportClipListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    ClipIdRole = Qt::UserRole + 1,
    VideoIdRole,
    TitleRole,         ///< the first tagline, "" for none
    TimeRangeRole,     ///< "0:05–1:05"
    LengthRole,        ///< "59s"
    HasScoreRole,
    TierRole,          ///< "strong", "good", "fair"; "" without a score
    ThumbnailUrlRole,  ///< file URL, empty without a thumbnail
    SelectedRole,
    ProgressRole,      ///< the clip's progress, or undefined
    ClipIsDoneRole,
    StatusRole,        ///< "ready", "percent" or "saved"
    StatusTextRole,    ///< "Ready", "30%", "SAVED"
    ShowBarRole,
    DimmedRole,
  };

  ExportClipListModel(const ExportViewModel& owner, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  /// Runs `change` (which replaces the owner's candidates) inside a model reset.
  void reset(const std::function<void()>& change);
  /// Selection or run state changed: every row.
  void refresh();
  void refreshClip(const ClipID& clip);

 private:
  const ExportViewModel& owner_;
};

}  // namespace kelvara
