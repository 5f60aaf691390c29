// Every QML module the application's and its tests' QML files import loads on this machine, with
// the Controls style the application sets. A module whose Debian package is missing from
// scripts/debian-packages.txt fails here instead of at the first start of the program.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QRegularExpression>

#include <memory>
#include <set>
#include <string>

namespace kelvara {
namespace {

// Module imports ("import QtQuick.Controls 2.15", "import QtQuick.Templates as T"); our own
// Kelvara.* modules, relative folders ("import \"..\"") and JavaScript files are left out.
std::set<QString> importedModules() {
  std::set<QString> modules;
  const QRegularExpression importLine(QStringLiteral(R"(^\s*import\s+([A-Za-z_][A-Za-z0-9_.]*))"),
                                      QRegularExpression::MultilineOption);
  for (const char* folder : {"app", "tests"}) {
    QDirIterator it(QStringLiteral(KELVARA_SOURCE_DIR "/") + QString::fromLatin1(folder), {QStringLiteral("*.qml")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(file.readAll());
      for (auto match = importLine.globalMatch(text); match.hasNext();) {
        const QString module = match.next().captured(1);
        if (!module.startsWith(QStringLiteral("Kelvara"))) modules.insert(module);
      }
    }
  }
  return modules;
}

TEST(QmlImports, EveryImportedModuleLoads) {
  const std::set<QString> modules = importedModules();
  // The scan itself must have found the application's QML.
  ASSERT_TRUE(modules.count(QStringLiteral("QtQuick"))) << "no QML files found under " KELVARA_SOURCE_DIR;
  ASSERT_TRUE(modules.count(QStringLiteral("QtQuick.Controls")));

  for (const QString& module : modules) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(("import QtQml\nimport " + module + "\nQtObject {}\n").toUtf8(),
                      QUrl(QStringLiteral("qrc:/imports-check.qml")));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << "QML module " << module.toStdString()
                        << " does not load: " << component.errorString().toStdString();
  }
}

TEST(QmlImports, TheApplicationWindowLoadsInTheChosenStyle) {
  EXPECT_EQ(QQuickStyle::name(), QStringLiteral("Basic"));
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { visible: false }\n",
                    QUrl(QStringLiteral("qrc:/window-check.qml")));
  std::unique_ptr<QObject> window(component.create());
  EXPECT_TRUE(window) << component.errorString().toStdString();
}

}  // namespace
}  // namespace kelvara
