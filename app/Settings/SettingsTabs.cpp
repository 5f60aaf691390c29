/*
 * Gives each tab its fixed name and symbol and picks the fill of a sidebar row. fromRawValue()
 * searches the names rawValue() returns, so the two directions cannot drift apart.
 */
#include "app/Settings/SettingsTabs.h"

#include "app/DesignSystem/DSColor.h"

namespace kelvara::settings_tabs {

QString rawValue(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return QStringLiteral("General");
    case SettingsTab::storage:
      return QStringLiteral("Storage");
    case SettingsTab::account:
      return QStringLiteral("Account");
    case SettingsTab::credits:
      return QStringLiteral("Credits");
  }
  // Reached only by a value outside the four cases; it reads as General, while symbol() returns an
  // empty text.
  return QStringLiteral("General");
}

std::optional<SettingsTab> fromRawValue(const QString& text) {
  for (SettingsTab tab : allTabs) {
    // The match is exact and case-sensitive: "general" finds nothing.
    if (rawValue(tab) == text) return tab;
  }
  return std::nullopt;
}

QString symbol(SettingsTab tab) {
  switch (tab) {
    case SettingsTab::general:
      return QStringLiteral("gear");
    case SettingsTab::storage:
      return QStringLiteral("internaldrive");
    case SettingsTab::account:
      return QStringLiteral("person.crop.circle");
    case SettingsTab::credits:
      return QStringLiteral("creditcard");
  }
  return {};
}

QColor rowFill(SettingsTab row, SettingsTab selected, std::optional<SettingsTab> hovered) {
  if (row == selected) return DSColor::accent.withOpacity(0.14).toQColor();
  // An empty optional equals no tab, so without a hovered row this falls through to transparent.
  if (hovered == row) return DSColor::white04.toQColor();
  return Qt::transparent;
}

}  // namespace kelvara::settings_tabs
