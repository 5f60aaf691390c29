#pragma once
// A list model whose rows are keyed (a clip, a video): it turns its rows into a new list by
// removals, moves and inserts (each run of neighbouring rows in one step), so a view keeps the
// delegates of the rows that stay (a filter or a new order makes none anew). GUI thread only.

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
    // Removals, from the back so the rows above keep their places; neighbours go together.
    for (int last = static_cast<int>(rows.size()) - 1; last >= 0;) {
      if (wanted.contains(rows[static_cast<std::size_t>(last)])) {
        --last;
        continue;
      }
      int first = last;
      while (first > 0 && !wanted.contains(rows[static_cast<std::size_t>(first - 1)])) --first;
      beginRemoveRows({}, first, last);
      rows.erase(rows.begin() + first, rows.begin() + last + 1);
      endRemoveRows();
      last = first - 1;
    }
    // Then each place from the top: the row that belongs there moves up, or the rows that are
    // not there yet come in, as many neighbours at once as follow each other in `target`.
    std::set<Key> present(rows.begin(), rows.end());
    for (int row = 0; row < static_cast<int>(target.size());) {
      const Key& key = target[static_cast<std::size_t>(row)];
      if (row < static_cast<int>(rows.size()) && rows[static_cast<std::size_t>(row)] == key) {
        ++row;
        continue;
      }
      if (!present.contains(key)) {
        int end = row + 1;
        while (end < static_cast<int>(target.size()) && !present.contains(target[static_cast<std::size_t>(end)])) ++end;
        beginInsertRows({}, row, end - 1);
        rows.insert(rows.begin() + row, target.begin() + row, target.begin() + end);
        endInsertRows();
        present.insert(target.begin() + row, target.begin() + end);
        row = end;
        continue;
      }
      const auto found = std::find(rows.begin() + row, rows.end(), key);
      const int from = static_cast<int>(found - rows.begin());
      beginMoveRows({}, from, from, {}, row);
      rows.erase(found);
      rows.insert(rows.begin() + row, key);
      endMoveRows();
      ++row;
    }
  }
};

}  // namespace kelvara
