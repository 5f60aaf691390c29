#pragma once
// The application's menu commands. Each item only posts one in-process notification and leaves
// the work to the screen that listens for it; no state is read and every item is always enabled.
//
// Placement follows the Linux desktop: "Import Video..." and "Export…" in the File menu (with
// Quit), "Settings…" in the Edit menu, "About Kelvara" in the Help menu. Shortcuts use Ctrl where
// another desktop uses Command.
//
// GUI thread only. The QML singleton (one per engine) posts on the process's default centre; the
// labels are translated through the "Shell" context when the singleton is made, so they follow
// the interface language installed at start-up.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Foundation/AppNotifications.h"

namespace kelvara {

class AppCommands : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString fileMenuTitle READ fileMenuTitle CONSTANT)
  Q_PROPERTY(QString editMenuTitle READ editMenuTitle CONSTANT)
  Q_PROPERTY(QString helpMenuTitle READ helpMenuTitle CONSTANT)
  Q_PROPERTY(QString aboutLabel READ aboutLabel CONSTANT)
  Q_PROPERTY(QString settingsLabel READ settingsLabel CONSTANT)
  Q_PROPERTY(QString importLabel READ importLabel CONSTANT)
  Q_PROPERTY(QString exportLabel READ exportLabel CONSTANT)
  Q_PROPERTY(QString quitLabel READ quitLabel CONSTANT)
  Q_PROPERTY(QString settingsShortcut READ settingsShortcut CONSTANT)
  Q_PROPERTY(QString importShortcut READ importShortcut CONSTANT)
  Q_PROPERTY(QString exportShortcut READ exportShortcut CONSTANT)
  Q_PROPERTY(QString quitShortcut READ quitShortcut CONSTANT)
  /// The centre the commands post on, for QML senders of the other notifications.
  Q_PROPERTY(kelvara::AppNotificationCenter* center READ center CONSTANT)

 public:
  enum class Command { about, settings, importVideo, exportClips };
  Q_ENUM(Command)

  /// One menu item: where it sits, what it says, its shortcut ("" = none) and what it posts.
  struct Item {
    Command command;
    QString menu;  ///< "File", "Edit" or "Help" (untranslated)
    QString label;  ///< the untranslated key; the shown text is its translation
    QString shortcut;
    QString notification;
  };
  /// The four commands in their order.
  static const QList<Item>& items();
  static const Item& item(Command command);

  explicit AppCommands(AppNotificationCenter* center = nullptr, QObject* parent = nullptr);

  static QString translated(const QString& key);

  QString fileMenuTitle() const { return translated(QStringLiteral("File")); }
  QString editMenuTitle() const { return translated(QStringLiteral("Edit")); }
  QString helpMenuTitle() const { return translated(QStringLiteral("Help")); }
  QString aboutLabel() const { return translated(item(Command::about).label); }
  QString settingsLabel() const { return translated(item(Command::settings).label); }
  QString importLabel() const { return translated(item(Command::importVideo).label); }
  QString exportLabel() const { return translated(item(Command::exportClips).label); }
  QString quitLabel() const { return translated(QStringLiteral("Quit")); }
  QString settingsShortcut() const { return item(Command::settings).shortcut; }
  QString importShortcut() const { return item(Command::importVideo).shortcut; }
  QString exportShortcut() const { return item(Command::exportClips).shortcut; }
  QString quitShortcut() const { return QStringLiteral("Ctrl+Q"); }
  AppNotificationCenter* center() const { return center_; }

  /// Posts the command's notification with no object and no user info.
  Q_INVOKABLE void trigger(kelvara::AppCommands::Command command);
  Q_INVOKABLE void about() { trigger(Command::about); }
  Q_INVOKABLE void settings() { trigger(Command::settings); }
  Q_INVOKABLE void importVideo() { trigger(Command::importVideo); }
  Q_INVOKABLE void exportClips() { trigger(Command::exportClips); }
  /// Ends the application (the File menu's Quit).
  Q_INVOKABLE void quit();

 private:
  AppNotificationCenter* center_;
};

}  // namespace kelvara
