/*
 * Serves the export rows to a Qt view straight from the owner's candidates, selection and
 * progress, keeping no copy of its own. Because data() works a row out afresh on each call, the
 * model's remaining job is to tell views when to ask again. A change to the number or order of
 * candidates has to run inside reset(), since refresh() and refreshClip() only announce new values
 * in rows that already exist.
 */
#include "app/Export/ExportClipListModel.h"

#include <QUrl>

#include "app/Export/ExportFormat.h"
#include "app/Export/ExportViewModel.h"

namespace kelvara {

ExportClipListModel::ExportClipListModel(const ExportViewModel& owner, QObject* parent)
    : QAbstractListModel(parent), owner_(owner) {}

int ExportClipListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a row of this flat list, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(owner_.candidates().size());
}

QVariant ExportClipListModel::data(const QModelIndex& index, int role) const {
  // Checked against the current count, so an index from before the list shrank yields an empty
  // value instead of reading past the end.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const Candidate& c = owner_.candidates()[static_cast<std::size_t>(index.row())];
  const bool selected = owner_.selectedClipIds().contains(c.id);
  const std::optional<double> progress = owner_.clipProgress(c.id);
  const bool done = progress && *progress >= 1.0;
  // While a run is on, a selected clip at 1.0 still gets percent ("100%"); it turns to saved once
  // exportDone() holds.
  const auto status = export_format::rowStatus(owner_.exportDone(), selected, done, owner_.isExporting());
  switch (role) {
    case ClipIdRole: return QString::fromStdString(c.id.uuidString());
    case VideoIdRole: return QString::fromStdString(c.videoId.uuidString());
    case TitleRole:
      return c.taglines && !c.taglines->empty() ? QString::fromStdString(c.taglines->front().text) : QString();
    case TimeRangeRole: return export_format::timeRange(c.startSeconds, c.endSeconds);
    case LengthRole: return export_format::lengthText(c.startSeconds, c.endSeconds);
    case HasScoreRole: return c.qualityScore.has_value();
    // The missing score is caught here because tierName() would need a number and calls low ones
    // "fair".
    case TierRole: return c.qualityScore ? export_format::tierName(*c.qualityScore) : QString();
    case ThumbnailUrlRole:
      return c.thumbnailPath ? QUrl::fromLocalFile(QString::fromStdString(*c.thumbnailPath)) : QUrl();
    case SelectedRole: return selected;
    // An invalid QVariant keeps "no progress yet" distinct from a progress of 0.
    case ProgressRole: return progress ? QVariant(*progress) : QVariant();
    case ClipIsDoneRole: return done;
    case StatusRole:
      switch (status) {
        case export_format::RowStatus::saved: return QStringLiteral("saved");
        case export_format::RowStatus::percent: return QStringLiteral("percent");
        case export_format::RowStatus::ready: return QStringLiteral("ready");
      }
      return {};
    case StatusTextRole:
      switch (status) {
        case export_format::RowStatus::saved: return tr("SAVED");
        case export_format::RowStatus::percent: return export_format::percentText(progress);
        case export_format::RowStatus::ready: return tr("Ready");
      }
      return {};
    // A selected clip without progress reads "0%" during a run but has no bar yet.
    case ShowBarRole: return owner_.isExporting() && selected && progress.has_value();
    case DimmedRole: return owner_.isExporting() && !selected;
  }
  return {};
}

QHash<int, QByteArray> ExportClipListModel::roleNames() const {
  return {{ClipIdRole, "clipId"},       {VideoIdRole, "videoId"},     {TitleRole, "title"},
          {TimeRangeRole, "timeRange"}, {LengthRole, "lengthText"},   {HasScoreRole, "hasScore"},
          {TierRole, "tier"},           {ThumbnailUrlRole, "thumbnailUrl"}, {SelectedRole, "isSelected"},
          {ProgressRole, "progress"},   {ClipIsDoneRole, "clipIsDone"}, {StatusRole, "status"},
          {StatusTextRole, "statusText"}, {ShowBarRole, "showBar"},   {DimmedRole, "dimmed"}};
}

void ExportClipListModel::reset(const std::function<void()>& change) {
  // Views must hear of the reset before the candidates change, so `change` runs between the two
  // calls.
  beginResetModel();
  change();
  endResetModel();
}

void ExportClipListModel::refresh() {
  // An empty list has no first or last row to build the range from.
  if (rowCount() == 0) return;
  Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

void ExportClipListModel::refreshClip(const ClipID& clip) {
  const auto& list = owner_.candidates();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The loop goes on after a match, so each row with this id is announced; an unknown id
    // announces nothing.
    if (list[i].id == clip) {
      const QModelIndex at = index(static_cast<int>(i));
      Q_EMIT dataChanged(at, at);
    }
  }
}

}  // namespace kelvara
