// Showing an item in the file manager: the FileManager1 call a desktop's file manager answers
// (a stand-in object on a private session bus, since no file manager runs here), and the
// fallback when none answers.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <filesystem>
#include <vector>

#include "app/Foundation/FileManagerReveal.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/qt/PrivateSessionBus.h"

namespace kelvara::testing {
namespace {

// Records the ShowItems calls it receives. The class info gives the exported slots the interface
// name that showItem puts in its message; without it Qt would derive another name from the class.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  std::vector<std::pair<QStringList, QString>> calls;

 public Q_SLOTS:
  // The parameter types set the D-Bus signature, a string array and a string, which must match the
  // two arguments showItem sends.
  void ShowItems(const QStringList& uris, const QString& startupId) { calls.emplace_back(uris, startupId); }
};

// Stands in for the desktop's handler of file URLs, so a fallback is recorded and opens no window.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  std::vector<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.push_back(url); }
};

TEST(FileManagerReveal, AsksTheFileManagerToSelectTheItemByItsEncodedUrl) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  auto server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager-reveal-fm"));
  auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager-reveal-client"));
  FakeFileManager fileManager;
  ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                    QDBusConnection::ExportAllSlots));
  // Registered after the object, so the name never appears on the bus before something answers at
  // its path.
  ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  UrlCatcher fallback;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &fallback, "open");

  // The space, the # and the Ä all need encoding; a bare # would start a URL fragment and cut the
  // path short.
  const auto item = makeTempDir("reveal") / "My Videos #1" / "Ä B";
  std::filesystem::create_directories(item);
  FileManagerReveal::showItem(item, client);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.empty(); }, 5000));
  ASSERT_EQ(fileManager.calls.size(), 1u);
  ASSERT_EQ(fileManager.calls[0].first.size(), 1);
  const QString uri = fileManager.calls[0].first[0];
  EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///"))) << uri.toStdString();
  // Ä is the two UTF-8 bytes C3 84, hence %C3%84.
  EXPECT_TRUE(uri.endsWith(QStringLiteral("/My%20Videos%20%231/%C3%84%20B"))) << uri.toStdString();
  EXPECT_EQ(QUrl(uri).toLocalFile().toStdString(), item.string());
  EXPECT_EQ(fileManager.calls[0].second, QString());
  // Gives the reply time to reach the watcher, so a fallback taken by mistake would be seen by the
  // next check.
  QTest::qWait(50);
  EXPECT_TRUE(fallback.opened.empty());

  // URL handlers and connection names are shared by the whole process, so they are released before
  // another test runs.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-reveal-fm"));
  QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-reveal-client"));
}

TEST(FileManagerReveal, WithoutAFileManagerOpensTheFolderThatHoldsTheItem) {
  PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  // Nothing registers the service on this bus, so with the client connected the fallback comes
  // from the error reply, not from the early isConnected() branch.
  auto client = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager-reveal-lonely"));
  UrlCatcher fallback;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &fallback, "open");

  const auto base = makeTempDir("reveal") / "artifacts";
  // Not created on disk: showItem works out the parent from the path's text alone.
  const auto item = base / "0A1B2C3D-0000-4000-8000-000000000001";
  FileManagerReveal::showItem(item, client);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fallback.opened.empty(); }, 10000));
  ASSERT_EQ(fallback.opened.size(), 1u);
  EXPECT_EQ(fallback.opened[0].toLocalFile().toStdString(), base.string());

  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QDBusConnection::disconnectFromBus(QStringLiteral("file-manager-reveal-lonely"));
}

}  // namespace
}  // namespace kelvara::testing

#include "FileManagerRevealTests.moc"
