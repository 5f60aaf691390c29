#pragma once
// A list model whose rows are keyed (a clip, a video): it turns its rows into a new list by
// single-row removals, moves and inserts, so a view keeps the delegates of the rows that stay
// (a filter or a new order makes none anew). GUI thread only.

#include <QAbstractListModel>

#include <algorithm>
#include <set>
#include <vector>

namespace kelvara {

class KeyedListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

 protected:
  /// `rows` (this model's keys, in row order) becomes `target`, with the row signals of each step.
  template <class Key>
  void updateKeyedRows(std::vector<Key>& rows, const std::vector<Key>& target) {
    const std::set<Key> wanted(target.begin(), target.end());
    // Removals, from the back so the rows above keep their places.
    for (int row = static_cast<int>(rows.size()) - 1; row >= 0; --row) {
      if (wanted.contains(rows[static_cast<std::size_t>(row)])) continue;
      beginRemoveRows({}, row, row);
      rows.erase(rows.begin() + row);
      endRemoveRows();
    }
    // Then each place from the top: the row that belongs there moves up, or comes in.
    for (int row = 0; row < static_cast<int>(target.size()); ++row) {
      const Key& key = target[static_cast<std::size_t>(row)];
      if (row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)] == key) continue;
      const auto found = std::find(rows.begin() + row, rows.end(), key);
      if (found == rows.end()) {
        beginInsertRows({}, row, row);
        rows.insert(rows.begin() + row, key);
        endInsertRows();
      } else {
        const int from = static_cast<int>(found - rows.begin());
        beginMoveRows({}, from, from, {}, row);
        rows.erase(found);
        rows.insert(rows.begin() + row, key);
        endMoveRows();
      }
    }
  }
};

}  // namespace kelvara
