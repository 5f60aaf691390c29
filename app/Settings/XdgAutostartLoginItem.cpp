/*
 * Reads and writes the desktop entry that starts the application at login. status() lets the
 * user's file decide if there is one, and otherwise asks the first system-wide entry; entryIsOn()
 * judges either file. Registering writes a full entry, while unregistering deletes the user's file
 * or, if a system-wide entry is on, replaces it with a hidden one that masks it. Both writes go
 * through writeEntry(), which prepares a temporary file and renames it into place, so a failure
 * before the rename leaves the old entry untouched.
 */
#include "app/Settings/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {
namespace {

namespace fs = std::filesystem;

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Unset, empty and relative values all give an empty path, which tells the caller to use its
// default.
fs::path fromEnvironment(const char* name) {
  const QString value = qEnvironmentVariable(name);
  const fs::path path = value.toStdString();
  return !value.isEmpty() && path.is_absolute() ? path : fs::path();
}

// The verdict of one desktop entry file: on unless it is missing, unreadable, not an
// application entry, hidden, or switched off for the session.
bool entryIsOn(const fs::path& file) {
  std::error_code ec;
  // Follows symbolic links, so a link to a regular file counts. A named pipe is turned away before
  // the open, which could otherwise block.
  if (!fs::is_regular_file(file, ec)) return false;
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  bool inMainGroup = false;
  bool sawMainGroup = false;
  bool application = false;
  bool hidden = false;
  bool disabled = false;
  // A desktop entry is small; a huge file at that name is no entry of ours.
  std::size_t read = 0;
  while (std::getline(in, line)) {
    // The added 1 stands for the newline that getline drops. The limit is 262,144 bytes, counted
    // up to where reading stops.
    read += line.size() + 1;
    if (read > 256 * 1024) return false;
    // Files with CRLF line ends keep the CR after getline; left in place, it would spoil the group
    // name and value comparisons.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The next group header ends the main group, so keys of later groups, such as desktop
      // actions, cannot change the verdict. Groups before the main one are passed over.
      if (sawMainGroup && inMainGroup) break;
      inMainGroup = line == "[Desktop Entry]";
      if (inMainGroup) sawMainGroup = true;
      continue;
    }
    if (!inMainGroup) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      const auto b = s.find_first_not_of(" \t");
      const auto e = s.find_last_not_of(" \t");
      return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    };
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    // Key and value are trimmed, so "Hidden = true" counts. Comparison is case-sensitive, and when
    // a key is repeated the last line decides.
    if (key == "Type") application = value == "Application";
    if (key == "Hidden") hidden = value == "true";
    if (key == "X-GNOME-Autostart-enabled") disabled = value == "false";
  }
  return sawMainGroup && application && !hidden && !disabled;
}

bool hasControlCharacter(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  }
  return false;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(Locations locations) : locations_(std::move(locations)) {}

XdgAutostartLoginItem XdgAutostartLoginItem::forCurrentUser() {
  Locations locations;
  locations.configHome = fromEnvironment("XDG_CONFIG_HOME");
  if (locations.configHome.empty()) {
    const fs::path home = fromEnvironment("HOME");
    // Without a usable HOME this becomes /.config.
    locations.configHome = (home.empty() ? fs::path("/") : home) / ".config";
  }
  for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    const fs::path path = dir.toStdString();
    if (path.is_absolute()) locations.configDirs.push_back(path);
  }
  if (locations.configDirs.empty()) locations.configDirs.push_back("/etc/xdg");
  // applicationFilePath() needs an application object. Without one the program stays empty:
  // status() still works, but registerItem() throws.
  if (QCoreApplication::instance()) locations.program = QCoreApplication::applicationFilePath();
  return XdgAutostartLoginItem(std::move(locations));
}

fs::path XdgAutostartLoginItem::entryPath() const {
  return locations_.configHome / "autostart" / entryName.toStdString();
}

fs::path XdgAutostartLoginItem::systemEntry() const {
  for (const fs::path& dir : locations_.configDirs) {
    const fs::path candidate = dir / "autostart" / entryName.toStdString();
    std::error_code ec;
    // The first directory holding the name decides, even if its entry is switched off; later
    // directories are not looked at.
    if (fs::exists(candidate, ec)) return candidate;
  }
  return {};
}

XdgAutostartLoginItem::Status XdgAutostartLoginItem::status() const {
  const fs::path user = entryPath();
  std::error_code ec;
  // The user's file, whatever it says, takes the place of a system-wide one of the same name.
  if (fs::symlink_status(user, ec).type() != fs::file_type::not_found) {
    // The link itself was examined, so a dangling link also lands here. entryIsOn() finds no
    // regular file behind it, and the result is notRegistered without a look at the system-wide
    // entry.
    return entryIsOn(user) ? Status::enabled : Status::notRegistered;
  }
  const fs::path system = systemEntry();
  return !system.empty() && entryIsOn(system) ? Status::enabled : Status::notRegistered;
}

// Two layers of escaping, in this order, so that the backslashes added by the loop are doubled as
// well. The path /a$b becomes /a\$b in the loop and /a\\$b after doubling; a single backslash in
// the path ends up as four.
QString XdgAutostartLoginItem::quotedExecProgram(const QString& program) {
  QString quoted;
  for (const QChar c : program) {
    // Inside a quoted Exec argument these four take a backslash …
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      quoted += QLatin1Char('\\');
    }
    quoted += c;
  }
  // … then the file format doubles every backslash, and % is the field-code escape.
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray XdgAutostartLoginItem::entryText(const QString& program) {
  const QString text = QStringLiteral(
                           "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Kelvara\n"
                           "Comment=Turn long spoken-word videos into short vertical clips\n"
                           "Exec=%1\n"
                           "Icon=com.kelvaraworks.app\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n")
                           .arg(quotedExecProgram(program));
  return text.toUtf8();
}

void XdgAutostartLoginItem::registerItem() const {
  if (locations_.program.isEmpty()) throw LoginItemError("no program path to start at login");
  // A newline would end the Exec line and turn the rest of the path into further keys;
  // quotedExecProgram() passes such characters through unchanged.
  if (hasControlCharacter(locations_.program)) {
    throw LoginItemError("the program path holds a control character; it cannot be started at login");
  }
  // The whole file is replaced, so an earlier Hidden=true or a session's switch-off does not
  // survive registering.
  writeEntry(entryText(locations_.program));
}

void XdgAutostartLoginItem::unregisterItem() const {
  const fs::path system = systemEntry();
  // Decided by the system-wide entry alone, whether or not the user has a file. Afterwards
  // status() finds the user's hidden entry first and reports notRegistered.
  if (!system.empty() && entryIsOn(system)) {
    // Removing ours would leave the system-wide entry starting the application.
    writeEntry(QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Kelvara\nHidden=true\n"));
    return;
  }
  const fs::path user = entryPath();
  if (::unlink(user.c_str()) != 0 && errno != ENOENT) {
    throw LoginItemError(describe("could not remove " + user.string(), errno));
  }
}

void XdgAutostartLoginItem::writeEntry(const QByteArray& text) const {
  const fs::path folder = entryPath().parent_path();
  std::error_code ec;
  // A folder that already exists is no error here; missing parents are made too.
  fs::create_directories(folder, ec);
  if (ec) throw LoginItemError("could not make the folder " + folder.string() + ": " + ec.message());
  if (!fs::is_directory(folder, ec)) throw LoginItemError(folder.string() + " is not a folder");

  // A hidden name without the .desktop ending: no session takes the half-written file for an entry.
  std::string temp = (folder / ("." + entryName.toStdString() + ".XXXXXX")).string();
  // mkostemp replaces the six X characters inside temp, so from here on temp holds the real name.
  // The file sits in the target's own folder, which keeps the later rename within one file system.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw LoginItemError(describe("could not write in " + folder.string(), errno));
  auto fail = [&](const std::string& what) {
    // Saved first, because close and unlink may overwrite errno. The lambda throws, so code after
    // a call to it does not run.
    const int error = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    throw LoginItemError(describe(what, error));
  };
  const char* data = text.constData();
  std::size_t left = static_cast<std::size_t>(text.size());
  while (left > 0) {
    // write may take only part of the data: if 120 of 200 bytes go out, the next round starts at
    // byte 120 with 80 left. An interrupted call is repeated from the same place.
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("could not write the login entry");
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkostemp creates the file readable by its owner alone; fchmod sets the mode exactly, whatever
  // the umask.
  if (::fchmod(fd, 0644) != 0) fail("could not set the login entry's permissions");
  // Flushed before the rename, so that after a crash the final name does not stand for contents
  // that never reached the disk.
  if (::fsync(fd) != 0) fail("could not flush the login entry");
  // A failed close does not go through fail(), which would close the descriptor a second time; by
  // then the number could belong to a file opened on another thread.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw LoginItemError(describe("could not write the login entry", error));
  }
  // rename replaces a symbolic link or a foreign file at the name; it fails on a directory.
  const fs::path target = entryPath();
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw LoginItemError(describe("could not put the login entry in place at " + target.string(), error));
  }
  // Flushing the folder makes the rename itself last through a crash. The new entry is already in
  // place, so a failure here is not reported.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace kelvara
