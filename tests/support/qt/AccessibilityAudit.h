#pragma once
// What a screen reader and the keyboard reach in a scene: the controls a person can operate,
// read through Qt's accessibility interfaces (QAccessibleInterface: the same name and role the
// desktop's AT-SPI bridge publishes), and the items the Tab key visits through the window.
//
//   ViewHarness view; view.loadFile(…);
//   EXPECT_EQ(accessibilityProblems(view, {view.item("sendCodeButton")}), "");
//
// Qt tells a control that a reader listens only when accessibility turns on (or, on a desktop
// whose reader is already on, when the control is made); the functions here turn it on again
// before they read, so controls made since the last call expose their interfaces too.
//
// GUI thread only. Tests only.

#include <QAccessible>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {

/// Turns accessibility on for the process, as a screen reader on the desktop does, for every
/// control that exists now.
void enableAccessibility();

/// The item's accessible name and role (empty and NoRole when it exposes no interface).
QString accessibleName(QQuickItem* item);
QAccessible::Role accessibleRole(QQuickItem* item);

/// Every shown, enabled item below `root` that a person can operate by itself: buttons and other
/// controls that take focus, editable text, and whatever is in the Tab chain.
std::vector<QQuickItem*> operableItems(QQuickItem* root);

/// The items that hold the keyboard focus as Tab is pressed through the window, from the first
/// press until the focus comes back to where it started (at most `limit` presses).
std::vector<QQuickItem*> tabChain(ViewHarness& view, int limit = 120);

/// One line per item of `items` (and of operableItems(view.root())) that has no accessible name,
/// has no role a reader can announce as a control, or that Tab never reaches; "" when none.
std::string accessibilityProblems(ViewHarness& view, const std::vector<QQuickItem*>& items = {});

}  // namespace kelvara::testing
