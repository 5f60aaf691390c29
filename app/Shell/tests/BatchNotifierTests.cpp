// The completion notice over a real bus: a notification server of the test's own on a private
// session bus receives exactly what the desktop would.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "Platform/Log/Log.h"
#include "app/Shell/BatchCompletionNotifier.h"
#include "app/Shell/tests/FakeNotificationServer.h"
#include "tests/support/qt/PrivateSessionBus.h"

namespace kelvara::testing {
namespace {

// Checks that a completion posted to the notification centre turns into an attention callback and
// a call at a notification server on a private bus. The fixture opens two connections to that bus,
// one for the fake server and one for the notifier, so the traffic really crosses it. Tests start
// the server themselves, which leaves room for the case where nobody answers. The notifier has to
// exist before complete() posts, and settle() then gives the calls time to arrive. The shared
// events_ list records the order of the completion and the attention request.
class BatchNotifier : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body but still run TearDown(), which copes
    // with pointers that were not yet filled.
    ASSERT_FALSE(bus_.address().isEmpty()) << "the private session bus did not start";
    // Qt keeps connections by name, and the two names give two separate connections to the same
    // address.
    serverBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), QStringLiteral("notify-server")));
    clientBus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), QStringLiteral("notify-client")));
    ASSERT_TRUE(serverBus_->isConnected() && clientBus_->isConnected());
  }
  void TearDown() override {
    // The QDBusConnection objects go before the names are disconnected, because Qt closes a
    // connection only once its last reference is dropped. A name left behind would hand the next
    // test this test's old connection.
    notifier_.reset();
    serverBus_.reset();
    clientBus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("notify-client"));
  }

  // Built on first use, so a test decides when listening starts; later calls return the same
  // object.
  BatchCompletionNotifier& notifier() {
    if (!notifier_) {
      notifier_ = std::make_unique<BatchCompletionNotifier>(defaults_, *clientBus_, [this] { events_.append("attention"); }, center_);
    }
    return *notifier_;
  }
  void complete() {
    // Recorded before the post, so an attention callback that runs during the post lands behind it
    // in the list.
    events_.append("completed");
    center_.post(app_notification::pipelineCompleted, {}, app_notification::videoIdUserInfo(VideoID::random()));
  }
  // Waits for `n` calls at the server, then a little longer for any stray one.
  void settle(qsizetype n) {
    (void)QTest::qWaitFor([&] { return server_.calls.size() >= n; }, 10000);
    // With n = 0 the wait above ends at once, and these 150 ms are the whole window in which an
    // unwanted call can show up.
    QTest::qWait(150);
  }

  PrivateSessionBus bus_;
  std::unique_ptr<QDBusConnection> serverBus_;
  std::unique_ptr<QDBusConnection> clientBus_;
  FakeNotificationServer server_;
  QTemporaryDir dir_;
  // Uses dir_ in its initializer, so it must stay declared after it.
  UserDefaults defaults_{std::filesystem::path(dir_.path().toStdString()) / "settings.json"};
  AppNotificationCenter center_;
  QStringList events_;
  std::unique_ptr<BatchCompletionNotifier> notifier_;
};

TEST_F(BatchNotifier, CompletionAsksForAttentionThenSendsTheExactNotification) {
  ASSERT_TRUE(server_.start(*serverBus_));
  QSignalSpy delivered(&notifier(), &BatchCompletionNotifier::delivered);
  complete();
  settle(1);
  ASSERT_EQ(server_.calls.size(), 1);
  const FakeNotificationServer::Call& call = server_.calls.front();
  EXPECT_EQ(call.appName, "Kelvara");
  EXPECT_EQ(call.replacesId, 0u);
  EXPECT_EQ(call.appIcon, "com.kelvaraworks.app");
  EXPECT_EQ(call.summary, "Kelvara");
  EXPECT_EQ(call.body, "Your clips are ready.");
  EXPECT_TRUE(call.actions.isEmpty());
  // Compares the whole map, so an additional hint fails the test just as a missing one does.
  EXPECT_EQ(call.hints, (QVariantMap{{"sound-name", "message-new-instant"}, {"desktop-entry", "com.kelvaraworks.app"}}));
  EXPECT_EQ(call.expireTimeout, -1);
  EXPECT_EQ(events_, (QStringList{"completed", "attention"}));
  // wait() reports only a new emission. If the signal already came during settle(), it times out
  // and returns false, and the count decides.
  ASSERT_TRUE(delivered.wait(5000) || delivered.count() == 1);
  EXPECT_EQ(delivered[0][0].toUInt(), 1u);
}

// The setting as stored: only a Boolean false keeps the notice (and the attention) away.
TEST_F(BatchNotifier, OnlyABooleanFalseSwitchesItOff) {
  ASSERT_TRUE(server_.start(*serverBus_));
  struct Case {
    const char* name;
    QVariant stored;
    bool announced;
  };
  // The text "false", the number 0 and the empty list would turn false through QVariant::toBool(),
  // yet they must still announce. They catch a check that converts the value without looking at
  // its type.
  const Case cases[] = {
      {"absent", QVariant(), true},        {"false", false, false},          {"true", true, true},
      {"the text \"false\"", QStringLiteral("false"), true}, {"the number 0", 0, true}, {"a list", QStringList{}, true},
  };
  // Created once before the loop, so a notifier that kept the value from its construction would
  // fail on the later cases.
  notifier();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults_.set(QString::fromLatin1(BatchCompletionNotifier::settingKey), c.stored);
    server_.calls.clear();
    events_.clear();
    complete();
    settle(c.announced ? 1 : 0);
    EXPECT_EQ(server_.calls.size(), c.announced ? 1 : 0);
    EXPECT_EQ(events_.contains("attention"), c.announced);
  }
  // Other notifications are not announced.
  defaults_.remove(QString::fromLatin1(BatchCompletionNotifier::settingKey));
  server_.calls.clear();
  // The setting has just been removed, the state in which a completion is announced, so silence
  // here comes from the names alone.
  for (const QString& name : {app_notification::importVideo, app_notification::exportClips, app_notification::showAbout}) {
    center_.post(name);
  }
  settle(0);
  EXPECT_TRUE(server_.calls.isEmpty());
}

TEST_F(BatchNotifier, EveryCompletionGetsANotificationOfItsOwn) {
  ASSERT_TRUE(server_.start(*serverBus_));
  QSignalSpy delivered(&notifier(), &BatchCompletionNotifier::delivered);
  complete();
  complete();
  complete();
  settle(3);
  ASSERT_EQ(server_.calls.size(), 3);
  for (const auto& call : server_.calls) EXPECT_EQ(call.replacesId, 0u) << "never replaces an earlier one";
  (void)QTest::qWaitFor([&] { return delivered.count() == 3; }, 5000);
  ASSERT_EQ(delivered.count(), 3);
  EXPECT_EQ(events_.count("attention"), 3);
}

TEST_F(BatchNotifier, MissingOrFailingServerIsLoggedAsAnError) {
  platform::LogCapture log;
  // No server has been started, so the service name has no owner on the private bus and the call
  // is answered with an error.
  QSignalSpy failed(&notifier(), &BatchCompletionNotifier::failed);
  complete();
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_TRUE(failed[0][0].toString().contains("org.freedesktop.DBus.Error.ServiceUnknown")) << failed[0][0].toString().toStdString();
  EXPECT_EQ(events_, (QStringList{"completed", "attention"})) << "the attention request does not depend on the server";

  // The same notifier goes on after its first failure, now against a server that is present but
  // answers with an error.
  ASSERT_TRUE(server_.start(*serverBus_));
  server_.failCalls = true;
  complete();
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_TRUE(failed[1][0].toString().contains("too many notifications"));
  // Only the second completion reached the server; the first had nobody to receive it.
  EXPECT_EQ(server_.calls.size(), 1);

  const auto entries = log.entries();
  int errors = 0;
  for (const auto& entry : entries) {
    if (entry.category == "Notifications" && entry.level == platform::LogLevel::error &&
        entry.message.starts_with("Batch-complete notification not shown: ")) {
      ++errors;
    }
  }
  EXPECT_EQ(errors, 2);
}

TEST_F(BatchNotifier, NoSessionBusIsLoggedNotFatal) {
  platform::LogCapture log;
  BatchCompletionNotifier offline(defaults_, QDBusConnection(QStringLiteral("never-connected")), [this] { events_.append("attention"); },
                                  center_);
  QSignalSpy failed(&offline, &BatchCompletionNotifier::failed);
  complete();
  // Checked without running the event loop: with no bus, the failure is signalled before the post
  // returns.
  EXPECT_EQ(failed.count(), 1);
  EXPECT_TRUE(log.contains("Batch-complete notification not shown: no session bus"));
  EXPECT_TRUE(events_.contains("attention"));
}

}  // namespace
}  // namespace kelvara::testing
