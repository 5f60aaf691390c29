// The Kelvara desktop application: fonts, design system, main window.

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "app/DesignSystem/FontCatalog.h"

Q_IMPORT_QML_PLUGIN(Kelvara_DesignSystemPlugin)

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Kelvara"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Kelvara"));
  QGuiApplication::setOrganizationDomain(QStringLiteral("kelvaraworks.com"));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.kelvaraworks.app"));

  kelvara::FontCatalog::load();

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Kelvara/App/Main.qml")));
  return QGuiApplication::exec();
}
