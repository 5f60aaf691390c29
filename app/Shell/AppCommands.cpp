/*
 * Keeps the menu commands in one static table and posts the notification held in a command's row.
 * Labels stay in the table as untranslated keys and go through translated() when read.
 */
#include "app/Shell/AppCommands.h"

#include <QCoreApplication>

namespace kelvara {

const QList<AppCommands::Item>& AppCommands::items() {
  static const QList<Item> all = {
      {Command::about, QStringLiteral("Help"), QStringLiteral("About Kelvara"), QString(), app_notification::showAbout},
      {Command::settings, QStringLiteral("Edit"), QStringLiteral("Settings\u2026"), QStringLiteral("Ctrl+,"),
       app_notification::openSettings},
      {Command::importVideo, QStringLiteral("File"), QStringLiteral("Import Video..."), QStringLiteral("Ctrl+I"),
       app_notification::importVideo},
      {Command::exportClips, QStringLiteral("File"), QStringLiteral("Export\u2026"), QStringLiteral("Ctrl+E"),
       app_notification::exportClips},
  };
  return all;
}

// The enum value is the row index, so rows must keep the enum's order: exportClips is 3, the
// fourth row.
const AppCommands::Item& AppCommands::item(Command command) { return items().at(static_cast<int>(command)); }

AppCommands::AppCommands(AppNotificationCenter* center, QObject* parent)
    : QObject(parent), center_(center ? center : &AppNotificationCenter::defaultCenter()) {}

QString AppCommands::translated(const QString& key) {
  return QCoreApplication::translate("Shell", key.toUtf8().constData());
}

void AppCommands::trigger(Command command) { center_->post(item(command).notification); }

// Queued, so quitting starts from the event loop, after the handler that asked for it has
// returned.
void AppCommands::quit() { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); }

}  // namespace kelvara
