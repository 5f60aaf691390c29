#pragma once
// "Open at login" as an XDG autostart entry: the desktop session starts every enabled
// "<config home>/autostart/com.kelvaraworks.app.desktop" when the person logs in (GNOME, KDE,
// Xfce, Cinnamon and MATE do; a bare window manager may ignore it).
//
// Contract
// - status() reads the files every time; nothing is cached, so a change made outside the
//   application (a session's startup-apps dialog) shows at the next reading. The entry is on
//   when the user's file is a readable desktop entry of Type=Application without Hidden=true or
//   X-GNOME-Autostart-enabled=false — whoever wrote it — or, with no user file, when a
//   system-wide entry of that name (in a config dir) is on. There is no "needs approval" state.
// - registerItem() writes a fresh entry that starts `program` (quoted for the Exec key, so no
//   path can change the command): a temporary file in the autostart folder, flushed to disk,
//   then renamed over the old entry. Whatever stood at that name (a symbolic link, a foreign
//   entry) is replaced, never written through. A program path holding a control character is
//   refused.
// - unregisterItem() removes exactly that one file (a symbolic link itself, not its target),
//   nothing else; when a system-wide entry would still start the application it writes a user
//   entry with Hidden=true in its place. Removing an entry that is not there is no error.
// - Failures (a file standing where the autostart folder should be, a directory at the entry's
//   name, a full disk) throw LoginItemError; what was there before stays as it was.
//
// Any thread, but not two changes at once; the settings tab calls it on the GUI thread (local
// files, no waiting on the network).

#include <QString>
#include <QStringList>
#include <filesystem>
#include <vector>

#include "Platform/Errors/Errors.h"

namespace kelvara {

/// A login-item change that could not be made, in plain words.
class LoginItemError : public platform::DescribedError {
 public:
  using DescribedError::DescribedError;
};

class XdgAutostartLoginItem {
 public:
  enum class Status { enabled, notRegistered };

  struct Locations {
    std::filesystem::path configHome;               ///< $XDG_CONFIG_HOME, default ~/.config
    std::vector<std::filesystem::path> configDirs;  ///< $XDG_CONFIG_DIRS, default /etc/xdg
    QString program;                                ///< the program the entry starts
  };

  inline static const QString entryName = QStringLiteral("com.kelvaraworks.app.desktop");

  explicit XdgAutostartLoginItem(Locations locations);
  /// From this process's environment now, starting this program.
  static XdgAutostartLoginItem forCurrentUser();

  Status status() const;
  void registerItem() const;
  void unregisterItem() const;

  /// The user's entry: <config home>/autostart/com.kelvaraworks.app.desktop.
  std::filesystem::path entryPath() const;
  /// The entry text written for `program`.
  static QByteArray entryText(const QString& program);
  /// `program` as one quoted Exec argument, escaped for the Exec key and the file format.
  static QString quotedExecProgram(const QString& program);

 private:
  std::filesystem::path systemEntry() const;  ///< the first system-wide entry, or empty
  void writeEntry(const QByteArray& text) const;

  Locations locations_;
};

}  // namespace kelvara
