#include "tests/support/qt/AccessibilityAudit.h"

#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>

namespace kelvara::testing {
namespace {

bool shownAndEnabled(QQuickItem* item) {
  for (QQuickItem* i = item; i; i = i->parentItem()) {
    if (!i->isVisible() || !i->isEnabled() || i->opacity() <= 0) return false;
  }
  return item->width() > 0 && item->height() > 0;
}

bool editableText(QQuickItem* item) {
  return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool();
}

// A control that takes clicks or keys by itself (the Templates' base class for every control
// with a focus policy), excluding the containers that only hold other controls.
bool operableControl(QQuickItem* item) {
  if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickSlider") ||
      item->inherits("QQuickSpinBox")) {
    return true;
  }
  return false;
}

QString describeItem(QQuickItem* item) {
  QString name = item->objectName();
  if (name.isEmpty()) name = QString::fromLatin1(item->metaObject()->className());
  const QString label = accessibleName(item);
  return label.isEmpty() ? name : name + QStringLiteral(" \"") + label + u'"';
}

bool announcedAsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Window:
      return false;
    default:
      return true;
  }
}

}  // namespace

// Tells every control that exists now that a reader listens (controls made later only hear it
// from the platform, which offscreen has none of).
void enableAccessibility() { QAccessible::setActive(true); }

QString accessibleName(QQuickItem* item) {
  enableAccessibility();
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return iface && iface->isValid() ? iface->text(QAccessible::Name) : QString();
}

QAccessible::Role accessibleRole(QQuickItem* item) {
  enableAccessibility();
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return iface && iface->isValid() ? iface->role() : QAccessible::NoRole;
}

std::vector<QQuickItem*> operableItems(QQuickItem* root) {
  std::vector<QQuickItem*> found;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (!item->isVisible() || !item->isEnabled()) return;
    if (shownAndEnabled(item) && (operableControl(item) || editableText(item) || item->activeFocusOnTab())) {
      found.push_back(item);
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  if (root) walk(root);
  return found;
}

std::vector<QQuickItem*> tabChain(ViewHarness& view, int limit) {
  std::vector<QQuickItem*> visited;
  QQuickWindow& window = view.window();
  // The keyboard belongs to the active window (a bare X server activates none by itself).
  window.requestActivate();
  if (!QTest::qWaitForWindowActive(&window)) return visited;
  window.contentItem()->forceActiveFocus();
  QQuickItem* first = nullptr;
  for (int i = 0; i < limit; ++i) {
    view.key(Qt::Key_Tab);
    QQuickItem* focused = window.activeFocusItem();
    if (!focused || focused == window.contentItem()) break;
    if (focused == first) break;
    if (!first) first = focused;
    if (std::find(visited.begin(), visited.end(), focused) == visited.end()) visited.push_back(focused);
  }
  return visited;
}

std::string accessibilityProblems(ViewHarness& view, const std::vector<QQuickItem*>& items) {
  enableAccessibility();
  std::vector<QQuickItem*> all = operableItems(view.root());
  for (QQuickItem* item : items) {
    if (item && std::find(all.begin(), all.end(), item) == all.end()) all.push_back(item);
  }
  const std::vector<QQuickItem*> chain = tabChain(view);
  QStringList problems;
  for (QQuickItem* item : all) {
    if (!item) continue;
    if (accessibleName(item).trimmed().isEmpty()) problems << describeItem(item) + QStringLiteral(": no accessible name");
    if (!announcedAsControl(accessibleRole(item))) {
      problems << describeItem(item) + QStringLiteral(": no control role (%1)").arg(static_cast<int>(accessibleRole(item)));
    }
    // Reached when the focus lands on the control or on a part of it (a field inside its frame).
    const bool reached = std::any_of(chain.begin(), chain.end(), [&](QQuickItem* focused) {
      for (QQuickItem* i = focused; i; i = i->parentItem()) {
        if (i == item) return true;
      }
      return false;
    });
    if (!reached) problems << describeItem(item) + QStringLiteral(": Tab never reaches it");
  }
  if (!problems.isEmpty()) {
    QStringList visits;
    for (QQuickItem* focused : chain) visits << describeItem(focused);
    problems << QStringLiteral("(Tab visits: ") + visits.join(QStringLiteral(", ")) + u')';
  }
  return problems.join(u'\n').toStdString();
}

}  // namespace kelvara::testing
