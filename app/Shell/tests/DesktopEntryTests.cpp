// The desktop entry as `./dev run` installs it: the link handler for dirazereroz:// pointing at
// the built program (quoted, whatever its path), and the icon in every theme size.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/DesignSystem/KelvaraMarkPainter.h"

namespace kelvara::testing {
namespace {

// Runs the real install script as a child process and inspects the files it leaves behind. Each
// test makes a small executable under a scratch folder, passes its path to install(), and then
// reads the desktop entry or the icons below the scratch data folder. An exit code of -1 stands
// for a script that did not start, did not finish in time or crashed, so a check for 0 covers
// those cases too.
struct Install {
  int exitCode = -1;
  QString output;
};

// Error output is merged into the normal output, so a failed check can print all that the script
// said.
Install install(const QString& dataHome, const QString& program) {
  QProcess script;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Sends the entry and the icons into the scratch folder instead of the data folder of the person
  // running the tests.
  env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
  // xdg-mime, when installed, records the handler in the config folder: keep it in the scratch.
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dataHome + QStringLiteral("-config"));
  script.setProcessEnvironment(env);
  script.setProcessChannelMode(QProcess::MergedChannels);
  script.start(QStringLiteral(KELVARA_INSTALL_DESKTOP_ENTRY), {program, QStringLiteral(KELVARA_ICON_DIR)});
  if (!script.waitForFinished(60000)) return {};
  return {script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1, QString::fromUtf8(script.readAll())};
}

// Writes a stub script with the owner's execute bit set. The open is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value.
QString makeProgram(const QString& dir) {
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/kelvara");
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// A missing file gives an empty list, so the contains checks on it fail rather than crash.
QStringList lines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

TEST(DesktopEntry, ExecQuotesTheProgramWhateverItsPath) {
  struct Case {
    const char* folder;   // under the scratch folder
    const char* expected; // Exec's text after the scratch folder
  };
  // Two layers of escaping apply. Inside Exec's quotes a backslash goes before a quote, backtick,
  // dollar or backslash, and the entry's string rules then double every backslash. One backslash
  // in the path thus becomes two and then four, written as eight in this C++ literal. A percent
  // sign is doubled because a single one starts a field code such as %u, and the ampersand stays
  // as it is.
  const Case cases[] = {
      {"/plain", "/plain/kelvara\" %u"},
      {"/with space", "/with space/kelvara\" %u"},
      {"/q\"u`o$te", "/q\\\\\"u\\\\`o\\\\$te/kelvara\" %u"},
      {"/back\\slash", "/back\\\\\\\\slash/kelvara\" %u"},
      {"/per%cent&amp", "/per%%cent&amp/kelvara\" %u"},
  };
  // The validator is optional: without it on the PATH the text checks still run.
  const bool validate = !QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    QTemporaryDir scratch;
    const QString program = makeProgram(scratch.path() + QString::fromUtf8(c.folder));
    const QString data = scratch.path() + QStringLiteral("/data");
    const Install result = install(data, program);
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    const QString entry = data + QStringLiteral("/applications/com.kelvaraworks.app.desktop");
    const QStringList text = lines(entry);
    // Compares whole lines, so anything extra before or after the command fails as well.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + scratch.path() + QString::fromUtf8(c.expected)))
        << text.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/dirazereroz;")));
    EXPECT_TRUE(text.contains(QStringLiteral("Icon=com.kelvaraworks.app")));
    if (validate) {
      QProcess check;
      check.setProcessChannelMode(QProcess::MergedChannels);
      check.start(QStringLiteral("desktop-file-validate"), {entry});
      ASSERT_TRUE(check.waitForFinished(30000));
      // No error, and no warning or hint either.
      EXPECT_EQ(check.exitCode(), 0);
      EXPECT_EQ(check.readAll().trimmed().toStdString(), "");
    }
  }
}

TEST(DesktopEntry, IconIsInstalledInEveryThemeSizeAndShowsTheMark) {
  QTemporaryDir scratch;
  const QString data = scratch.path() + QStringLiteral("/data");
  const QString program = makeProgram(scratch.path() + QStringLiteral("/bin"));
  // Twice: a second install replaces the first.
  ASSERT_EQ(install(data, program).exitCode, 0);
  const Install again = install(data, program);
  ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
  for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE(size);
    // The second placeholder appears twice and takes the size both times, as in "48x48".
    const QImage icon(QStringLiteral("%1/icons/hicolor/%2x%2/apps/com.kelvaraworks.app.png").arg(data).arg(size));
    // A missing or unreadable file loads as a null image, and the pixel checks below need a real
    // one.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "the tile's corners are transparent";
    // Below 48 the dot is not sampled: at 32 a grid unit is only 0.38 of a pixel.
    if (size < 48) continue;
    // The gold dot at the arrow's tip (design grid 56, 32, inside the tile's 12 % margin).
    const double unit = size * 0.76 / 64.0;
    const QColor tip = icon.pixelColor(int(size * 0.12 + 55.5 * unit), int(size * 0.12 + 32 * unit));
    const QColor gold = KelvaraMarkPainter::gold.toQColor();
    // The differences of the three channels are added up, so 60 allows for example 20 in each.
    EXPECT_LE(std::abs(tip.red() - gold.red()) + std::abs(tip.green() - gold.green()) + std::abs(tip.blue() - gold.blue()), 60)
        << tip.name().toStdString();
  }
}

}  // namespace
}  // namespace kelvara::testing
