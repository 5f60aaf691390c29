#pragma once
// The sidebar's rows as a QML list model: one row per shown video, in the library's filtered
// order, keyed by the video's id. Its one role, "sidebarRow", is the row map (so a delegate
// reads it as `modelData`). A new list turns into row removals, moves and inserts, so a row
// that stays keeps its delegate (a keystroke in the filter makes only the rows it brings in);
// a row whose values changed gets a dataChanged. GUI thread only.

#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

#include "SharedModels/Library/LibraryVideo.h"
#include "app/Foundation/KeyedListModel.h"

namespace kelvara {

class SidebarRowModel : public KeyedListModel {
  Q_OBJECT

 public:
  enum Role { sidebarRowRole = Qt::UserRole + 1 };

  explicit SidebarRowModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  /// The row maps in row order.
  QVariantList list() const;
  void setVideos(const std::vector<LibraryVideo>& shown);

 Q_SIGNALS:
  /// Every row has just been removed, and more rows than a screenful come in next: a view lays
  /// itself out now (ListView.forceLayout()) to keep the delegates for them.
  void shownRowsLeft();

 private:
  struct MadeRow {
    LibraryVideo video;
    QVariantMap row;
    std::uint64_t seen = 0;  // the last list that showed it
  };
  static constexpr std::uint64_t kForgetAfter = 64;  // lists
  static constexpr int kManyIncoming = 32;           // more rows than a tall window shows

  std::vector<QString> ids_;      // the rows shown, in order
  QHash<QString, MadeRow> made_;  // every row shown lately, by id (each of ids_ among them)
  std::uint64_t generation_ = 0;  // lists so far: a row of the current list has it as `seen`
};

}  // namespace kelvara
