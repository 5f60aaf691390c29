/*
 * Builds the toolbar's texts and the fixed lists behind its chips, sort menu and keyboard hint.
 * The lists hold raw names for code next to labels for people, and sortItems gets its labels from
 * sortName.
 */
#include "app/Clips/CandidatesToolbarFormat.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace kelvara {
namespace candidates_toolbar {
namespace {

// Gives the free functions the same translation context that the class methods below name in full.
QString tr(const char* text) { return QCoreApplication::translate("CandidatesToolbar", text); }

}  // namespace

QString selectedText(std::int64_t selectedCount) {
  // The L in %L1 makes arg write the number in the locale's form.
  return tr("%L1 selected").arg(static_cast<qlonglong>(selectedCount));
}

QString exportHelp(std::int64_t selectedCount, std::int64_t exportCount) {
  // The selection picks the sentence, but the number shown is exportCount in both cases.
  return (selectedCount > 0 ? tr("Export the %L1 selected clips") : tr("Export all %L1 clips"))
      .arg(static_cast<qlonglong>(exportCount));
}

QString rerunHelp(const QString& title) { return tr("%1 this video").arg(title); }

QString sortName(const QString& sortOrder) {
  if (sortOrder == u"bestFirst") return QStringLiteral("Recommendation");
  if (sortOrder == u"timeInSource") return QStringLiteral("Time in source");
  if (sortOrder == u"duration") return QStringLiteral("Duration");
  // An unknown raw name gives an empty string, not a default title.
  return {};
}

}  // namespace candidates_toolbar

QVariantList CandidatesToolbarFormat::filterChips() {
  return {QVariantMap{{"raw", "all"}, {"label", QCoreApplication::translate("CandidatesToolbar", "All")}, {"dot", false}},
          QVariantMap{{"raw", "edited"},
                      {"label", QCoreApplication::translate("CandidatesToolbar", "Edited")},
                      {"dot", true}}};
}

QVariantList CandidatesToolbarFormat::sortItems() {
  QVariantList items;
  // The order of this array is the order of the menu.
  for (const char* raw : {"bestFirst", "timeInSource", "duration"}) {
    items << QVariantMap{{"raw", raw}, {"name", candidates_toolbar::sortName(QString::fromLatin1(raw))}};
  }
  return items;
}

QVariantList CandidatesToolbarFormat::shortcuts() {
  // The Export command's key is the application menu's (Ctrl+E on this desktop).
  return {QVariantMap{{"key", "Space"}, {"description", QCoreApplication::translate("CandidatesToolbar", "Preview")}},
          QVariantMap{{"key", "Ctrl+E"}, {"description", QCoreApplication::translate("CandidatesToolbar", "Export")}}};
}

}  // namespace kelvara
