#pragma once
// The clip list toolbar's texts and small rules: the filter chips, the sort menu's items, the
// selection count, the Export button's help and enabled state, the re-run buttons' help and the
// keyboard hint's rows. Pure functions; QML reaches them through the `CandidatesToolbarFormat`
// singleton. Counts inside localized sentences follow the locale.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace kelvara {

namespace candidates_toolbar {

/// "%lld selected".
QString selectedText(std::int64_t selectedCount);
/// "Export the %lld selected clips" with a selection, else "Export all %lld clips".
QString exportHelp(std::int64_t selectedCount, std::int64_t exportCount);
/// Export is possible when there is something to export.
inline bool exportEnabled(std::int64_t exportCount) { return exportCount > 0; }
/// "<title> this video".
QString rerunHelp(const QString& title);
/// The sort order's menu title, shown as is; "" for an unknown raw name.
QString sortName(const QString& sortOrder);

}  // namespace candidates_toolbar

class CandidatesToolbarFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  /// {raw, label, dot}: "all" then "edited"; `dot` is true for the chip with the accent dot.
  Q_PROPERTY(QVariantList filterChips READ filterChips CONSTANT)
  /// {raw, name}: "bestFirst", "timeInSource", "duration", in the menu's order.
  Q_PROPERTY(QVariantList sortItems READ sortItems CONSTANT)
  /// {key, description}: the keyboard hint's rows, in order.
  Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)

 public:
  explicit CandidatesToolbarFormat(QObject* parent = nullptr) : QObject(parent) {}

  static QVariantList filterChips();
  static QVariantList sortItems();
  static QVariantList shortcuts();

  /// The chip's count: every candidate for "all", the edited ones for "edited".
  Q_INVOKABLE int chipCount(const QString& filter, int candidateCount, int editedCount) const {
    return filter == u"edited" ? editedCount : candidateCount;
  }
  Q_INVOKABLE QString selectedText(int selectedCount) const { return candidates_toolbar::selectedText(selectedCount); }
  Q_INVOKABLE QString exportHelp(int selectedCount, int exportCount) const {
    return candidates_toolbar::exportHelp(selectedCount, exportCount);
  }
  Q_INVOKABLE bool exportEnabled(int exportCount) const { return candidates_toolbar::exportEnabled(exportCount); }
  Q_INVOKABLE QString rerunHelp(const QString& title) const { return candidates_toolbar::rerunHelp(title); }
  Q_INVOKABLE QString sortName(const QString& sortOrder) const { return candidates_toolbar::sortName(sortOrder); }
};

}  // namespace kelvara
