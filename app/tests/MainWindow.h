#pragma once
// The main window as main() makes it: the start that builds the real container off the GUI
// thread, and Main.qml in a QQmlApplicationEngine, handed to the start at once. Include it in
// one file of a test executable (it imports the screen modules' static plugins). Tests only.

#include <gtest/gtest.h>

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "app/AppWiring.h"
#include "tests/support/qt/ViewHarness.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_ProcessingPlugin)
Q_IMPORT_QML_PLUGIN(Kelvara_SettingsPlugin)

namespace kelvara::testing {

class MainWindow {
 public:
  explicit MainWindow(AppContainer::Options options) : startup(std::move(options)) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl::fromLocalFile(QStringLiteral(KELVARA_APP_MAIN_QML)));
    if (engine.rootObjects().size() == 1) window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
    if (window) startup.setWindow(window);
  }
  ~MainWindow() {
    if (!window) return;
    // As ViewHarness ends its window: a non-native dialog's implementation (the folder dialog's
    // list with its icons), which Qt parents to the window where it outlives the dialog element,
    // goes while the window can still draw, and one more frame frees its textures.
    const QObjectList children = window->children();
    for (const QPointer<QObject> child : children) {
      if (child && child->inherits("QQuickPopup")) delete child.data();
    }
    window->releaseResources();
    if (window->isExposed()) window->grabWindow();
  }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  /// Until the container is there or could not be made.
  bool waitUntilStarted(int timeoutMs = 20000) {
    return QTest::qWaitFor([&] { return startup.container() || startup.hasFailed(); }, timeoutMs);
  }
  QQuickItem* find(const QString& name) const { return window ? findItem(window->contentItem(), name) : nullptr; }
  bool shows(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible();
  }
  QString text(const QString& name) const {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QString();
  }
  void click(const QString& name) {
    QQuickItem* item = find(name);
    if (!item) {
      ADD_FAILURE() << "no item named " << name.toStdString();
      return;
    }
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
  }

  /// Types text into the item holding the keyboard focus.
  void type(const QString& text) {
    for (const QChar c : text) {
      const char latin = c.toLatin1();
      const Qt::Key code = (latin >= 'a' && latin <= 'z') ? static_cast<Qt::Key>(Qt::Key_A + (latin - 'a'))
                           : (latin >= '0' && latin <= '9') ? static_cast<Qt::Key>(Qt::Key_0 + (latin - '0'))
                                                            : Qt::Key_unknown;
      QTest::sendKeyEvent(QTest::Click, window, code, QString(c), Qt::NoModifier);
    }
  }

  // Before the engine: the container outlives every view.
  WindowStartup startup;
  QQmlApplicationEngine engine;
  QQuickWindow* window = nullptr;
};

}  // namespace kelvara::testing
