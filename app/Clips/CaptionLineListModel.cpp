/*
 * Keeps a stored list of rows in step with the caption cues of a clip editor context. Each change
 * signal of the context runs sync(), which builds a fresh set of rows with readRows() and compares
 * it with the stored one. Depending on the cue ids, it then patches single rows or swaps the whole
 * set. Views read the stored rows only, so what they see changes just when sync() tells them.
 */
#include "app/Clips/CaptionLineListModel.h"

#include <algorithm>

#include "app/Clips/ClipEditorContext.h"

namespace kelvara {

CaptionLineListModel::CaptionLineListModel(QObject* parent) : QAbstractListModel(parent) {}

void CaptionLineListModel::setContext(ClipEditorContext* context) {
  if (context == context_) return;
  // Without this, a previous context that is still alive would go on triggering sync() here.
  if (connection_) disconnect(connection_);
  context_ = context;
  if (context_) connection_ = connect(context_, &ClipEditorContext::changed, this, &CaptionLineListModel::sync);
  Q_EMIT contextChanged();
  // A null context yields no rows, so this also empties the list; if it was empty already, nothing
  // is signalled.
  sync();
}

std::vector<CaptionLineListModel::Row> CaptionLineListModel::readRows() const {
  std::vector<Row> rows;
  if (!context_) return rows;
  const QVariantList cues = context_->captionCues();
  const QStringList lines = context_->captionLines();
  rows.reserve(static_cast<std::size_t>(cues.size()));
  for (qsizetype i = 0; i < cues.size(); ++i) {
    const QVariantMap cue = cues.at(i).toMap();
    Row row;
    row.cueId = cue.value(QStringLiteral("id")).toString();
    row.rangeText = cue.value(QStringLiteral("rangeText")).toString();
    row.lineText = i < lines.size() ? lines.at(i) : cue.value(QStringLiteral("text")).toString();
    row.edited = context_->isCaptionLineEdited(static_cast<int>(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

void CaptionLineListModel::sync() {
  std::vector<Row> next = readRows();
  // The size test has to come first: this form of std::equal reads as many elements from rows_ as
  // next holds.
  const bool sameCues = next.size() == rows_.size() &&
                        std::equal(next.begin(), next.end(), rows_.begin(),
                                   [](const Row& a, const Row& b) { return a.cueId == b.cueId; });
  if (!sameCues) {
    const int before = count();
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    if (count() != before) Q_EMIT countChanged();
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    QList<int> roles;
    if (next[i].rangeText != rows_[i].rangeText) roles << rangeTextRole;
    if (next[i].lineText != rows_[i].lineText) roles << lineTextRole;
    if (next[i].edited != rows_[i].edited) roles << editedRole;
    if (roles.isEmpty()) continue;
    // Store the row before signalling, because views call data() from inside dataChanged. If only
    // the wording changed, say "Hi" to "Hi!", the roles hold lineTextRole alone.
    rows_[i] = std::move(next[i]);
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at, roles);
  }
}

int CaptionLineListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant CaptionLineListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case cueIdRole: return row.cueId;
    case rangeTextRole: return row.rangeText;
    case lineTextRole: return row.lineText;
    case editedRole: return row.edited;
    default: return {};
  }
}

QHash<int, QByteArray> CaptionLineListModel::roleNames() const {
  return {{cueIdRole, "cueId"}, {rangeTextRole, "rangeText"}, {lineTextRole, "lineText"}, {editedRole, "edited"}};
}

}  // namespace kelvara
