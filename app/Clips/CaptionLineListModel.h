#pragma once
// The rows of the caption line list: one per caption cue of the clip, in cue order, each with
// its time range, the line's current text and whether it differs from the AI text.
//
//   CaptionLineListModel { context: ctx }   // roles cueId, rangeText, lineText, edited
//
// A row's text is the clip's current line at the row's index, or the cue's own text when the
// current lines are fewer. Rows follow the context: the same cues (by id, in order) keep their
// rows and only changed roles are reported, so a field being typed into is never rebuilt; other
// cues reset the model. GUI thread only.

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/Clips/ClipEditorContext.h"

namespace kelvara {

class CaptionLineListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::ClipEditorContext* context READ context WRITE setContext NOTIFY contextChanged)
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { cueIdRole = Qt::UserRole + 1, rangeTextRole, lineTextRole, editedRole };

  struct Row {
    QString cueId;
    QString rangeText;
    QString lineText;
    bool edited = false;
    bool operator==(const Row&) const = default;
  };

  explicit CaptionLineListModel(QObject* parent = nullptr);

  ClipEditorContext* context() const { return context_; }
  void setContext(ClipEditorContext* context);
  int count() const { return static_cast<int>(rows_.size()); }
  const std::vector<Row>& rows() const { return rows_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 Q_SIGNALS:
  void contextChanged();
  void countChanged();

 private:
  void sync();
  std::vector<Row> readRows() const;

  QPointer<ClipEditorContext> context_;
  QMetaObject::Connection connection_;
  std::vector<Row> rows_;
};

}  // namespace kelvara
