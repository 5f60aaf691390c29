#pragma once
// The settings panel's tabs as the panel shows them: each tab's label (its raw value, also the
// panel's title and the translation key), its sidebar symbol, and the sidebar's two small rules:
// which fill a row shows, and how a pointer entering or leaving a row changes the hovered tab.
//
// Pure functions over app/Shell's SettingsTab; any thread.

#include <QColor>
#include <QString>
#include <array>
#include <optional>

#include "app/Foundation/AppNotifications.h"

namespace kelvara::settings_tabs {

/// Every tab in sidebar order.
inline constexpr std::array<SettingsTab, 4> allTabs{SettingsTab::general, SettingsTab::storage, SettingsTab::account,
                                                    SettingsTab::credits};

/// "General", "Storage", "Account", "Credits" (untranslated: the key).
QString rawValue(SettingsTab tab);
/// The tab for exactly one of the four raw values; nothing for any other text.
std::optional<SettingsTab> fromRawValue(const QString& text);
/// The sidebar symbol: "gear", "internaldrive", "person.crop.circle", "creditcard".
QString symbol(SettingsTab tab);

/// The fill behind a sidebar row: accent at 14 % when selected (whatever the pointer does),
/// white at 4 % under the pointer, clear otherwise.
QColor rowFill(SettingsTab row, SettingsTab selected, std::optional<SettingsTab> hovered);

/// The hovered tab after the pointer enters `row`.
inline std::optional<SettingsTab> hoverEntered(std::optional<SettingsTab>, SettingsTab row) { return row; }
/// The hovered tab after the pointer leaves `row`: cleared only when it still names that row, so
/// a late "leave" of the previous row never clears the row just entered.
inline std::optional<SettingsTab> hoverLeft(std::optional<SettingsTab> current, SettingsTab row) {
  return current == row ? std::nullopt : current;
}

}  // namespace kelvara::settings_tabs
