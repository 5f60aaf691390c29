#pragma once
// Shows a file or folder selected in the desktop's file manager, through the freedesktop
// FileManager1 interface (org.freedesktop.FileManager1 ShowItems on the session bus). When no
// file manager answers that call, the folder that holds the item is opened with the desktop's
// default handler instead, so something sensible happens on every desktop.
//
// GUI thread only. Returns at once: the D-Bus call is asynchronous and its answer is handled on
// the GUI thread's event loop. The path is not checked: callers decide whether it must exist.
// Paths become "file://" URLs (percent-encoded), never shell or command text.

#include <QDBusConnection>
#include <filesystem>

namespace kelvara {

struct FileManagerReveal {
  static constexpr const char* service = "org.freedesktop.FileManager1";
  static constexpr const char* objectPath = "/org/freedesktop/FileManager1";
  static constexpr const char* interface = "org.freedesktop.FileManager1";

  /// Selects `item` in a file-manager window reached over `bus` (the session bus by default).
  static void showItem(const std::filesystem::path& item, QDBusConnection bus = QDBusConnection::sessionBus());
};

}  // namespace kelvara
