// The update check: which feeds it accepts, how versions compare, and a check against a feed
// served on this computer. It only reports; nothing is downloaded.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "app/Shell/SelfUpdater.h"

namespace kelvara {
namespace {

TEST(SelfUpdater, AcceptsOnlyHttpsFeedsOrThisComputer) {
  struct Case {
    const char* feed;
    bool accepted;
  };
  // The list type is spelled out because a range-for can't deduce it from nested braces.
  for (const Case& c : std::initializer_list<Case>{
           {"https://updates.kelvara.example/feed.json", true},
           {"http://127.0.0.1:8080/feed.json", true},
           {"http://localhost/feed.json", true},
           {"http://updates.kelvara.example/feed.json", false},  // in the clear to another machine
           {"https://user:pw@updates.kelvara.example/feed.json", false},
           {"file:///tmp/feed.json", false},
           {"ftp://updates.kelvara.example/feed.json", false},
           {"", false},
           {"not a url", false},
       }) {
    SCOPED_TRACE(c.feed);
    SelfUpdater updater(QString::fromUtf8(c.feed), QStringLiteral("0.1.0"));
    EXPECT_EQ(updater.canStartUpdateCheck(), c.accepted);
  }
}

TEST(SelfUpdater, VersionsCompareByTheirNumbers) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  };
  // In 0.10.0 against 0.9.9 the first parts are equal and 10 beats 9, where text order would put
  // "1" before "9". 0.1 is read as 0.1.0, so it equals the current version and is not newer.
  // 1.0-beta would beat 0.1.0 if its suffix were dropped, so false shows that the whole version is
  // turned down.
  for (const Case& c : std::initializer_list<Case>{
           {"0.2.0", "0.1.0", true},
           {"0.10.0", "0.9.9", true},  // numbers, not text
           {"1.0", "0.9.9", true},
           {"0.1.0", "0.1.0", false},
           {"0.1", "0.1.0", false},  // missing parts are 0
           {"0.0.9", "0.1.0", false},
           {"1.0-beta", "0.1.0", false},  // not understood: never claims an update
       }) {
    SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
    EXPECT_EQ(SelfUpdater::isNewer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer);
  }
}

// One HTTP answer to whoever connects.
class OneAnswerServer {
 public:
  // Listens on the loopback address with a port picked by the system, so it can't collide with a
  // port in use; `url()` reads that port back. The handlers capture `this`, so the object has to
  // stay where it was built.
  explicit OneAnswerServer(QByteArray body) : body_(std::move(body)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      // The socket is also the context object, so the handler goes away with it.
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        ++requests;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\n\r\n" + body_);
        // Closes after the pending bytes are written, so the answer is not cut short.
        socket->disconnectFromHost();
      });
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort()); }
  int requests = 0;

 private:
  QByteArray body_;
  QTcpServer server_;
};

// Runs a whole check per row against a server in this same thread, with 0.1.0 as the running
// version. 0.3.1 is reported as available; 0.1.0 is reported by number but not as available; a
// feed without a version or that is not JSON ends with an empty version and an error text.
TEST(SelfUpdater, ACheckReportsTheFeedsVersionAndPage) {
  struct Case {
    QByteArray body;
    bool available;
    QString version;
    bool failed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {R"({"version":"0.3.1","url":"https://kelvara.example/download"})", true, "0.3.1", false},
           {R"({"version":"0.1.0","url":"https://kelvara.example/download"})", false, "0.1.0", false},
           {R"({"url":"https://kelvara.example/download"})", false, "", true},
           {"<html>", false, "", true},
       }) {
    SCOPED_TRACE(c.body.toStdString());
    OneAnswerServer feed(c.body);
    SelfUpdater updater(feed.url(), QStringLiteral("0.1.0"));
    QSignalSpy finished(&updater, &SelfUpdater::updateCheckFinished);
    updater.startUpdateCheck();
    EXPECT_FALSE(updater.canStartUpdateCheck()) << "one check at a time";
    // This second start must be ignored while the first is under way, which the request count of 1
    // confirms below.
    updater.startUpdateCheck();
    // Waits by running the event loop, which the server needs too; a blocking wait would keep it
    // from answering.
    ASSERT_TRUE(finished.wait(10'000));
    EXPECT_EQ(feed.requests, 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), c.available);
    EXPECT_EQ(finished.at(0).at(1).toString(), c.version);
    // The argument at 3 is the error text, filled exactly when the check failed.
    EXPECT_EQ(finished.at(0).at(3).toString().isEmpty(), !c.failed);
    if (c.available) {
      EXPECT_EQ(finished.at(0).at(2).toUrl(), QUrl(QStringLiteral("https://kelvara.example/download")));
    }
    // A finished check frees the updater for another one, after a failure as well.
    EXPECT_TRUE(updater.canStartUpdateCheck());
  }
}

}  // namespace
}  // namespace kelvara
