// "Open at login" as a real XDG autostart entry in a scratch config folder: what is written,
// how it is put in place, what counts as on, what turning it off removes, and failures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>
#include <sys/stat.h>

#include "Platform/Log/Log.h"
#include "app/Settings/GeneralSettingsModel.h"
#include "app/Settings/XdgAutostartLoginItem.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using Status = XdgAutostartLoginItem::Status;

// Reads in binary so that line endings and odd bytes compare exactly. A file that cannot be opened
// gives an empty string, so the caller's comparison fails and nothing is thrown.
std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates the folders above the file and replaces its contents. The unnamed stream is closed at
// the end of the statement, so the text is in the file before the next line of a test reads it.
// Opening follows a symbolic link, so this must not be used on a link whose target should stay as
// it is.
void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The Exec value as a session reads it back: the file format's escapes, then the quoted
// argument's, then "%%". Written independently of the code under test.
QString programFromExec(const QString& value) {
  QString unescaped;
  // First pass, the file format's escapes: \s is a space, \n a newline, and any other escaped
  // character stands for itself. Together with the second pass, four backslashes in the file
  // become two here and then one in the path.
  for (int i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      unescaped += next == QLatin1Char('s') ? QChar(' ') : next == QLatin1Char('n') ? QChar('\n') : next;
    } else {
      unescaped += value[i];
    }
  }
  // The marker texts in angle brackets equal none of the tested paths, so a badly quoted value
  // fails the comparison and its message tells why.
  if (!unescaped.startsWith(QLatin1Char('"')) || !unescaped.endsWith(QLatin1Char('"'))) return QStringLiteral("<unquoted>");
  QString program;
  // Second pass, between the outer quotes: a backslash makes the next character literal, and a
  // bare quote would end the argument before the path is complete.
  for (int i = 1; i < unescaped.size() - 1; ++i) {
    QChar c = unescaped[i];
    if (c == QLatin1Char('\\')) c = unescaped[++i];
    else if (c == QLatin1Char('"')) return QStringLiteral("<ends early>");
    program += c;
  }
  // Percent signs come last, once both layers of escapes are gone: "100%%/kelvara %%u" reads back
  // as "100%/kelvara %u", with no field code left for the session to fill in.
  return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Returns what follows the first "Exec=" at the start of a line, so a key such as TryExec does not
// match. Without such a line the result is empty, which programFromExec reports as unquoted.
QString execLine(const std::string& entry) {
  for (const QString& line : QString::fromStdString(entry).split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("Exec="))) return line.mid(5);
  }
  return {};
}

class LoginItem : public ::testing::Test {
 protected:
  // Makes a new object on each call, so a status can only come from the files and not from
  // something remembered by an earlier call. The program matters when an entry is written; the
  // status checks below leave it at its default even when the entry starts another path.
  XdgAutostartLoginItem item(const QString& program = QStringLiteral("/usr/bin/kelvara")) const {
    return XdgAutostartLoginItem({configHome, {systemDir}, program});
  }
  fs::path entry() const { return configHome / "autostart" / "com.kelvaraworks.app.desktop"; }
  fs::path systemEntry() const { return systemDir / "autostart" / "com.kelvaraworks.app.desktop"; }
  // Lists bare file names. The iterator throws when the folder does not exist, and its order is
  // unspecified, so callers use it once the folder is there and compare against a single name.
  std::vector<fs::path> autostartFolder() const {
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator(configHome / "autostart")) names.push_back(e.path().filename());
    return names;
  }

  // Must stay above the two paths built from it, since members are initialised in the order they
  // are declared. Neither subfolder is created here; the tests or the code under test do that.
  fs::path root = makeTempDir("login");
  fs::path configHome = root / "config";
  fs::path systemDir = root / "etc-xdg";
};

TEST_F(LoginItem, TurningOnWritesOneApplicationEntryThatStartsThisProgramWhateverItsPath) {
  // Each path strains a different part of the quoting: a space, the characters with a meaning
  // inside a quoted argument (quote, backtick, dollar, backslash), percent signs that look like
  // field codes, and letters outside ASCII.
  const char* programs[] = {
      "/usr/bin/kelvara",
      "/opt/My Apps/kelvara",
      "/tmp/q\"u`o$te/kel\\vara",
      "/home/x/100%/kelvara %u",
      "/home/x/Ünïcødé/kelvara",
  };
  // The outside validator is an extra: where it is not installed, the checks on the text still
  // run.
  const bool validate = !QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty();
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    // Removing the whole config folder makes every round start from nothing, so registerItem()
    // also has to create the folders.
    fs::remove_all(configHome);
    item(QString::fromUtf8(program)).registerItem();
    EXPECT_EQ(item().status(), Status::enabled);
    const std::string text = readAll(entry());
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test: the group header has to be the first line.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The newlines on both sides make it match a whole line, not the tail of a longer key or the
    // start of a longer value.
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nName=Kelvara\n"), std::string::npos);
    EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
    EXPECT_EQ(programFromExec(execLine(text)).toStdString(), program) << execLine(text).toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(entry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Only the entry: no temporary file is left beside it.
    EXPECT_EQ(autostartFolder(), std::vector<fs::path>{"com.kelvaraworks.app.desktop"});
    if (validate) {
      QProcess check;
      check.setProcessChannelMode(QProcess::MergedChannels);
      check.start(QStringLiteral("desktop-file-validate"), {QString::fromStdString(entry().string())});
      ASSERT_TRUE(check.waitForFinished(30000));
      EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }
  }
}

TEST_F(LoginItem, AProgramPathWithAControlCharacterIsRefusedAndNothingIsWritten) {
  // Written out raw, the newline in the first path would end the Exec line and leave "Hidden=true"
  // as a line of its own, switching off the entry just made.
  for (const char* program : {"/opt/kel\nHidden=true\nvara", "/opt/kel\rvara", "/opt/tab\there"}) {
    EXPECT_THROW(item(QString::fromUtf8(program)).registerItem(), LoginItemError);
    EXPECT_FALSE(fs::exists(entry()));
  }
  // An empty program path is refused with the same error.
  EXPECT_THROW(item(QString()).registerItem(), LoginItemError);
}

TEST_F(LoginItem, WhatCountsAsOnIsReadFromTheFileEveryTime) {
  struct Case {
    const char* name;
    std::string text;
    Status status;
  };
  // An entry is on when its [Desktop Entry] group has Type=Application and neither Hidden=true nor
  // X-GNOME-Autostart-enabled=false. The program it starts is not compared, so a foreign entry
  // counts too. The ELF literal is split after \x7f because the E would otherwise be read as
  // another hex digit, and its length is given explicitly.
  const Case cases[] = {
      {"our entry", std::string(XdgAutostartLoginItem::entryText("/usr/bin/kelvara").constData()), Status::enabled},
      {"a foreign entry of the same name", "[Desktop Entry]\nType=Application\nName=Other\nExec=/usr/bin/other\n", Status::enabled},
      {"hidden", "[Desktop Entry]\nType=Application\nExec=k\nHidden=true\n", Status::notRegistered},
      {"switched off for the session", "[Desktop Entry]\nType=Application\nExec=k\nX-GNOME-Autostart-enabled=false\n", Status::notRegistered},
      {"a link, not an application", "[Desktop Entry]\nType=Link\nURL=https://example.com\n", Status::notRegistered},
      {"keys outside the main group", "[Other]\nType=Application\n", Status::notRegistered},
      {"hidden in a later group only", "[Desktop Entry]\nType=Application\nExec=k\n[Desktop Action x]\nHidden=true\n", Status::enabled},
      {"comments and CRLF", "# made by hand\r\n[Desktop Entry]\r\nType = Application\r\nExec=k\r\n", Status::enabled},
      {"not a desktop entry", std::string("\x7f" "ELF\x02\x01", 6), Status::notRegistered},
      {"empty", "", Status::notRegistered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(entry(), c.text);
    EXPECT_EQ(item().status(), c.status);
  }
  fs::remove(entry());
  EXPECT_EQ(item().status(), Status::notRegistered);
  // A folder at the entry's name reads as off, just like a missing file, and does not throw.
  fs::create_directories(entry());
  EXPECT_EQ(item().status(), Status::notRegistered);
}

TEST_F(LoginItem, TurningOnReplacesWhateverStandsAtTheNameWithoutWritingThroughIt) {
  // A symbolic link to a file of the person's: the link goes, the file stays untouched.
  const fs::path theirs = root / "their-own.desktop";
  writeText(theirs, "[Desktop Entry]\nType=Application\nExec=/usr/bin/theirs\nHidden=true\n");
  fs::create_directories(entry().parent_path());
  fs::create_symlink(theirs, entry());
  // Reading follows the link, so the Hidden=true in the target is what makes this off.
  EXPECT_EQ(item().status(), Status::notRegistered);
  item().registerItem();
  // Writing through the link would have left it in place and overwritten the target, which the
  // unchanged text below also rules out.
  EXPECT_FALSE(fs::is_symlink(entry()));
  EXPECT_EQ(item().status(), Status::enabled);
  EXPECT_EQ(readAll(theirs), "[Desktop Entry]\nType=Application\nExec=/usr/bin/theirs\nHidden=true\n");

  // A foreign entry of the same name is rewritten to start this program.
  writeText(entry(), "[Desktop Entry]\nType=Application\nExec=/old/install/kelvara\n");
  item(QStringLiteral("/new/kelvara")).registerItem();
  EXPECT_EQ(programFromExec(execLine(readAll(entry()))), QStringLiteral("/new/kelvara"));
}

TEST_F(LoginItem, TurningOffRemovesExactlyThatFileAndNothingBesideOrBehindIt) {
  writeText(configHome / "autostart" / "other-app.desktop", "[Desktop Entry]\nType=Application\nExec=x\n");
  // This name begins with the entry's full name, so removal by prefix or pattern would take it as
  // well.
  writeText(configHome / "autostart" / "com.kelvaraworks.app.desktop.bak", "keep");
  const fs::path target = root / "target.desktop";
  writeText(target, "[Desktop Entry]\nType=Application\nExec=x\n");
  fs::create_symlink(target, entry());
  ASSERT_EQ(item().status(), Status::enabled);

  item().unregisterItem();
  // symlink_status looks at the link itself. A plain exists() follows it and would also be false
  // if the target had been deleted and a dangling link left behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(entry())));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::exists(configHome / "autostart" / "other-app.desktop"));
  EXPECT_TRUE(fs::exists(configHome / "autostart" / "com.kelvaraworks.app.desktop.bak"));
  EXPECT_EQ(item().status(), Status::notRegistered);
  // Already off: no error.
  EXPECT_NO_THROW(item().unregisterItem());
}

TEST_F(LoginItem, ASystemWideEntryIsOverriddenByAHiddenUserEntry) {
  writeText(systemEntry(), "[Desktop Entry]\nType=Application\nName=Kelvara\nExec=/usr/bin/kelvara\n");
  // With no entry of the user's own, the one in the system folder decides.
  EXPECT_EQ(item().status(), Status::enabled);
  // There is no user file to delete, and the system file is not the user's to change. Turning off
  // therefore writes a user entry with Hidden=true, which takes precedence over the system one.
  item().unregisterItem();
  EXPECT_EQ(item().status(), Status::notRegistered);
  EXPECT_NE(readAll(entry()).find("\nHidden=true\n"), std::string::npos);
  EXPECT_EQ(readAll(systemEntry()), "[Desktop Entry]\nType=Application\nName=Kelvara\nExec=/usr/bin/kelvara\n");
  // Turning on again has to replace that hidden entry, since it would go on masking the system
  // one.
  item().registerItem();
  EXPECT_EQ(item().status(), Status::enabled);
}

TEST_F(LoginItem, AFailedToggleLogsOneLineShowsNothingAndLeavesTheStateAsItWas) {
  // A plain file where the autostart folder should be.
  writeText(configHome / "autostart", "not a folder");
  GeneralSettingsModel model;
  model.setLoginItemLocations({configHome, {systemDir}, QStringLiteral("/usr/bin/kelvara")});
  EXPECT_FALSE(model.loginItemOn());
  // Capture starts just before the toggle, so the lines counted below come from it and what
  // follows.
  platform::LogCapture log;
  model.setLoginItem(true);
  // The model catches the error: the call returns normally and the switch goes back to what the
  // files say.
  EXPECT_FALSE(model.loginItemOn());
  EXPECT_FALSE(model.showRelaunchPrompt());
  EXPECT_FALSE(model.showRelaunchFailed());
  int lines = 0;
  for (const auto& e : log.entries()) {
    if (e.message.rfind("Login item toggle failed: ", 0) == 0) {
      ++lines;
      EXPECT_EQ(e.category, "Settings");
      EXPECT_EQ(e.level, platform::LogLevel::error);
    }
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(readAll(configHome / "autostart"), "not a folder");

  // A folder at the entry's name: it cannot be replaced or removed, and it stays.
  fs::remove(configHome / "autostart");
  // The inner folder keeps the entry's folder from being empty, so it can neither be replaced by a
  // file nor removed by a plain delete.
  fs::create_directories(entry() / "inside");
  // Drops the first failure's line, so the check below can only be met by the second one.
  log.clear();
  model.setLoginItem(true);
  EXPECT_TRUE(log.contains("Login item toggle failed: "));
  EXPECT_TRUE(fs::is_directory(entry() / "inside"));
  // The failed attempt must also leave no half-finished file beside the folder.
  EXPECT_EQ(autostartFolder(), std::vector<fs::path>{"com.kelvaraworks.app.desktop"});
}

TEST_F(LoginItem, TheSwitchFollowsTheFileThroughTheTabsModel) {
  GeneralSettingsModel model;
  model.setLoginItemLocations({configHome, {systemDir}, QStringLiteral("/usr/bin/kelvara")});
  model.setLoginItem(true);
  EXPECT_TRUE(model.loginItemOn());
  EXPECT_TRUE(fs::exists(entry()));
  // Turned off elsewhere (the session's startup-apps dialog): the next reading says so.
  writeText(entry(), "[Desktop Entry]\nType=Application\nExec=k\nHidden=true\n");
  EXPECT_FALSE(model.loginItemOn());
  model.setLoginItem(true);
  model.setLoginItem(false);
  EXPECT_FALSE(model.loginItemOn());
  // Without a system-wide entry to mask, turning off deletes the file and leaves no hidden one.
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(LoginItem, TheCurrentUsersEntryLivesUnderTheXdgConfigFolder) {
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // forCurrentUser() reads the environment on each call, so the two values set in this test take
  // effect one after the other.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome.string()));
  EXPECT_EQ(XdgAutostartLoginItem::forCurrentUser().entryPath(), entry());
  // A relative value is not a config folder: the home folder's .config is.
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(XdgAutostartLoginItem::forCurrentUser().entryPath(),
            fs::path(qgetenv("HOME").toStdString()) / ".config" / "autostart" / "com.kelvaraworks.app.desktop");
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
}  // namespace kelvara::testing
