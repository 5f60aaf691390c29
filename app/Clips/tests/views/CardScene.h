#pragma once
// A clip list in miniature for the card's tests: rows carrying the roles of the view model's
// `displayed` list (one QVariantMap per clip) and a stand-in for the view model's card-facing
// calls that records them. The real view model is exercised by the screen's tests.

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <vector>

namespace kelvara::testing {

/// A clip's roles with sensible defaults; tests change what they look at.
inline QVariantMap clipRow(const QString& id, int index) {
  return {{"clipId", id},
          {"candidateIndex", index},
          {"startSeconds", 75.9},
          {"endSeconds", 93.2},
          {"thumbnailUrl", QUrl()},
          {"paletteSeed", index * 17 + 3},
          {"paletteIndex", 2},
          {"stage", "rendered"},
          {"framingIssue", ""},
          {"renderAvailable", true},
          {"selected", false},
          {"edited", false},
          {"focused", false},
          {"qualityScore", 4},
          {"hasColdOpen", false},
          {"coldOpenSeconds", 0.0},
          {"shownTagline", "The one habit that changed everything"},
          {"rankPosition", 2},
          {"rankCount", 9},
          {"defectTexts", QStringList{}}};
}

class CardRows : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit CardRows(std::vector<QVariantMap> rows) : rows_(std::move(rows)) {
    const QStringList keys = rows_.empty() ? clipRow("", 0).keys() : rows_.front().keys();
    int role = Qt::UserRole + 1;
    for (const QString& key : keys) names_.insert(role++, key.toUtf8());
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    return rows_[static_cast<std::size_t>(index.row())].value(QString::fromUtf8(names_.value(role)));
  }
  QHash<int, QByteArray> roleNames() const override { return names_; }
  /// Changes one role of one row as the view model does: a dataChanged, no reset.
  void set(int row, const QString& key, const QVariant& value) {
    rows_[static_cast<std::size_t>(row)][key] = value;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {names_.key(key.toUtf8())});
  }

 private:
  std::vector<QVariantMap> rows_;
  QHash<int, QByteArray> names_;
};

class CardCalls : public QObject {
  Q_OBJECT
  Q_PROPERTY(int selectedCount READ selectedCount WRITE setSelectedCount NOTIFY selectedCountChanged)
 public:
  int selectedCount() const { return selectedCount_; }
  void setSelectedCount(int v) {
    if (v == selectedCount_) return;
    selectedCount_ = v;
    Q_EMIT selectedCountChanged();
  }
  Q_INVOKABLE void openPreview(const QString& id) { calls << "openPreview:" + id; }
  Q_INVOKABLE void openEditor(const QString& id) { calls << "openEditor:" + id; }
  Q_INVOKABLE void toggleSelection(const QString& id) { calls << "toggleSelection:" + id; }
  Q_INVOKABLE void wantStill(const QString& id) { stillsWanted << id; }
  QStringList calls;
  QStringList stillsWanted;

 Q_SIGNALS:
  void selectedCountChanged();

 private:
  int selectedCount_ = 0;
};

}  // namespace kelvara::testing
