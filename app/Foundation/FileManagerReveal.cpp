/*
 * Prepares URLs for the item and its parent folder, then asks the file manager over D-Bus, opening
 * the parent when the bus is not connected or the reply is an error.
 */
#include "app/Foundation/FileManagerReveal.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace kelvara {

void FileManagerReveal::showItem(const std::filesystem::path& item, QDBusConnection bus) {
  const QString local = QString::fromStdString(item.lexically_normal().string());
  const QUrl url = QUrl::fromLocalFile(local);
  const QUrl parent = QUrl::fromLocalFile(QString::fromStdString(item.lexically_normal().parent_path().string()));
  // Holds the URL by value because the reply handler runs after this function has returned.
  auto openParent = [parent] { QDesktopServices::openUrl(parent); };
  if (!bus.isConnected()) {
    openParent();
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(objectPath),
                                                     QString::fromLatin1(interface), QStringLiteral("ShowItems"));
  call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
  // The application owns the watcher until the handler deletes it, so quitting before a reply also
  // frees it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openParent](QDBusPendingCallWatcher* w) {
    if (w->isError()) openParent();
    w->deleteLater();
  });
}

}  // namespace kelvara
