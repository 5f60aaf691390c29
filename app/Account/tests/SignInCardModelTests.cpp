// The sign-in flow end to end: the real account client against the cloud stand-in, the session
// in the real keyring, the cached account state, and the code cells' input rules.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "Platform/Keychain/InMemoryKeychain.h"
#include "Platform/Log/Log.h"
#include "app/Account/EntitlementState.h"
#include "app/Account/SignInCardModel.h"
#include "app/Account/tests/AccountTestSupport.h"
#include "app/Account/tests/CloudTestAccount.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

using platform::Json;
using Phase = SignInCardModel::Phase;
using testing::CloudTestAccount;
using testing::waitUntil;

// The tests drive SignInCardModel through its phases: an address is sent, the card moves to the
// code step, and filling the cells starts the verification, which ends in success or error. On
// success the model passes the address and balance to EntitlementState, while the session goes to
// the registration and its store. The fixture holds all of these, and the model keeps a plain
// pointer to the entitlement state, so the model has to go first. Model calls change the phase at
// once and answers arrive later through the event loop, so checks placed right after a call see
// the state before any answer.
const char* const kEmail = CloudTestAccount::kEmail;
const QString kVerifyFailed = QString::fromUtf8("Couldn\u2019t verify the code. Check your connection and try again.");
const QString kSendFailed = QString::fromUtf8("Couldn\u2019t send the code. Check your connection and try again.");

// Builds the list that codeDigitList returns for six cells: "12...." becomes "1", "2" and four
// empty strings.
QStringList digits(const char* six) {
  QStringList out;
  for (const char* p = six; *p; ++p) out << (*p == '.' ? QString() : QString(QChar(*p)));
  return out;
}

class SignIn : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVARA_REQUIRE_KEYRING();
    KELVARA_REQUIRE_STANDIN();
    cloud = std::make_unique<CloudTestAccount>();
    entitlementKeychain = std::make_shared<platform::keychain::InMemoryKeychain>();
    entitlement = std::make_unique<EntitlementState>(entitlementKeychain, EntitlementState::Clock());
    // The cached state loads in the background. Waiting here keeps that load from overlapping with
    // what a sign-in writes.
    ASSERT_TRUE(waitUntil([&] { return entitlement->isLoaded(); }));
    model = std::make_unique<SignInCardModel>();
    model->setAccount(AccountHandles{cloud->session, entitlement.get()});
    model->setHeading("Sign in to Kelvara");
    model->setSuccessMessage(QString::fromUtf8("Signed in \u2014 welcome to Kelvara."));
    // The first value is the length of one countdown step, the second how long the success line
    // stays before verified is emitted. At 1000 ms a step, the count is still 30 when a test reads
    // it right after the code step opens.
    model->setTiming({std::chrono::milliseconds(1000), std::chrono::milliseconds(600)});
  }
  void TearDown() override {
    // The model holds a raw pointer to the entitlement state, so it is destroyed before it.
    model.reset();
    entitlement.reset();
  }

  // Sends the address and waits for the code step. A failed ASSERT in here ends this helper and
  // marks the test as failed, but the calling test goes on.
  void reachCodeStep(const QString& address = kEmail) {
    model->setEmail(address);
    model->sendCode();
    // Holds because sendCode changes the phase before it returns; the answer can only be handled
    // once the wait below runs.
    ASSERT_EQ(model->phase(), Phase::sending);
    ASSERT_TRUE(waitUntil([&] { return model->phase() != Phase::sending; }));
    ASSERT_EQ(model->phase(), Phase::code) << model->errorMessage().toStdString();
  }
  // True as soon as no request holds the card, whatever the outcome, so callers check for success
  // or error themselves. It returns at once when nothing was started.
  bool settled() {
    return waitUntil([&] { return model->phase() != Phase::verifying && model->phase() != Phase::sending; });
  }
  // Counts refused verifications too. The count grows over a whole test, so a test with several
  // cases compares differences.
  std::size_t verifyRequests() const { return cloud->requestCount("v1/auth/verify"); }

  std::unique_ptr<CloudTestAccount> cloud;
  std::shared_ptr<platform::keychain::InMemoryKeychain> entitlementKeychain;
  std::unique_ptr<EntitlementState> entitlement;
  std::unique_ptr<SignInCardModel> model;
};

// Every regular file under the folder that holds one of the texts.
std::vector<std::string> filesHolding(const std::filesystem::path& root, const std::vector<std::string>& texts) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing: a folder that cannot be opened gives an
  // empty result, and an error while stepping ends the walk with what was found so far.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    for (const auto& t : texts) {
      // A file holding two of the texts is listed twice, once for each, so a failed comparison
      // names both.
      if (content.str().find(t) != std::string::npos) found.push_back(it->path().string() + " holds " + t);
    }
  }
  return found;
}

TEST_F(SignIn, ASignInStoresTheSessionInTheKeyringAndNothingElseAnywhere) {
  // Set before the sign-in, so the balance of 20 checked after the success must have come from the
  // service.
  cloud->server.setBalance(kEmail, 20);
  platform::LogCapture log;
  QSignalSpy verified(model.get(), &SignInCardModel::verified);
  int completions = 0;
  model->setOnVerified([&] { ++completions; });

  EXPECT_EQ(model->title(), "Sign in to Kelvara");
  EXPECT_EQ(model->subtitle(), QString::fromUtf8("You\u2019ll get 20 free credits \u2014 enough to analyze several videos."));
  // The spaces in front and the line separator at the end are removed before the address is used,
  // both in the model and in the request body checked below.
  reachCodeStep(QString::fromUtf8("  reader@example.com\u2028"));
  EXPECT_EQ(model->email(), kEmail);
  EXPECT_EQ(cloud->server.requests("v1/auth/request-code").at(0).at("body").get<std::string>(), R"({"email":"reader@example.com"})");
  EXPECT_EQ(model->title(), "Check your email");
  EXPECT_EQ(model->subtitle(), "Enter the 6-digit code sent to reader@example.com.");
  EXPECT_EQ(model->focusedIndex(), 0);
  EXPECT_EQ(model->resendIn(), 30);
  EXPECT_EQ(model->resendLabel(), "Resend code in 30s");
  EXPECT_FALSE(model->resendEnabled());

  // Six digits put into cell 2 fill all the cells from the first and start the verification; there
  // is no separate call to submit.
  model->handleCellInput("123456", 2);
  EXPECT_EQ(model->phase(), Phase::verifying);
  // While the code is being checked, neither the cells nor the way back to the address can be
  // used.
  EXPECT_FALSE(model->cellsEnabled());
  EXPECT_FALSE(model->useDifferentEmailEnabled());
  ASSERT_TRUE(settled());
  ASSERT_EQ(model->phase(), Phase::success) << model->errorMessage().toStdString();
  EXPECT_EQ(model->cellState(), SignInCardModel::CellState::success);
  EXPECT_TRUE(model->sessionNotice().isEmpty());
  EXPECT_EQ(entitlement->balance(), 20);
  EXPECT_EQ(entitlement->email(), QString(kEmail));
  EXPECT_EQ(verified.count(), 0);  // the success line stays up for a moment first
  ASSERT_TRUE(verified.wait(3000));
  EXPECT_EQ(completions, 1);
  // Longer than the 600 ms for which the success line stays, so a second timer would have emitted
  // verified again by now.
  QTest::qWait(700);
  EXPECT_EQ(verified.count(), 1);

  const auto token = testing::secretToolLookup("com.kelvaraworks.session", "device_token");
  ASSERT_TRUE(token.has_value());
  EXPECT_FALSE(token->empty());
  // The token held in memory for this run and the one read back from the keyring have to be the
  // same.
  EXPECT_EQ(cloud->registration->sessionToken(), *token);
  for (const std::string& secret : {std::string(kEmail), std::string("123456"), *token}) {
    EXPECT_FALSE(log.anywhere(secret)) << secret;
  }
  // Comparing with an empty list, rather than checking a flag, makes a failure print the files and
  // the texts they hold.
  EXPECT_EQ(filesHolding(testing::scratchRoot(), {kEmail, "123456", *token}), std::vector<std::string>{});
}

TEST_F(SignIn, WrongCodesCountTheAttemptsDown) {
  // Without a reason from the service the card says "Incorrect code".
  Json refusals = Json::array();
  // One refusal for each of the five attempts. The body has no reason text, so the card uses its
  // own wording.
  for (int i = 0; i < 5; ++i) refusals.push_back(Json{{"status", 401}, {"body", R"({"error":"invalid_code"})"}});
  cloud->server.script("v1/auth/verify", refusals);
  reachCodeStep();
  platform::LogCapture log;
  // The number comes from the attempts left after the refusal: 5 - 1 = 4 for the first. One
  // attempt takes the singular, and none left changes the whole sentence.
  const std::vector<QString> expected{
      QString::fromUtf8("Incorrect code \u2014 4 attempts left."), QString::fromUtf8("Incorrect code \u2014 3 attempts left."),
      QString::fromUtf8("Incorrect code \u2014 2 attempts left."), QString::fromUtf8("Incorrect code \u2014 1 attempt left."),
      "Too many attempts. Request a new code."};
  for (const auto& message : expected) {
    SCOPED_TRACE(message.toStdString());
    model->handleCellInput("654321", 0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(model->phase(), Phase::error);
    EXPECT_TRUE(model->showsCodeError());
    EXPECT_EQ(model->errorMessage(), message);
    // A wrong code empties the cells and puts the focus back on the first, ready for another try.
    // A service fault keeps the digits instead.
    EXPECT_EQ(model->codeDigitList(), digits("......"));
    EXPECT_EQ(model->focusedIndex(), 0);
    EXPECT_EQ(model->cellState(), SignInCardModel::CellState::error);
  }
  EXPECT_EQ(model->attemptsRemaining(), 0);
  EXPECT_FALSE(model->cellsEnabled());
  // With no attempts left the input is ignored: the phase stays at error and the server has still
  // seen five requests.
  model->handleCellInput("123456", 0);
  EXPECT_EQ(model->phase(), Phase::error);
  EXPECT_EQ(verifyRequests(), 5u);
  EXPECT_TRUE(log.entries().empty());  // a wrong code is not a failure worth logging

  // The service's own reason replaces "Incorrect code"; a new address starts from 5 again.
  model->useDifferentEmail();
  EXPECT_EQ(model->phase(), Phase::email);
  // Going back keeps the address for editing, while the attempts return to 5 and the countdown
  // stops at 0.
  EXPECT_EQ(model->email(), kEmail);
  EXPECT_EQ(model->attemptsRemaining(), 5);
  EXPECT_EQ(model->resendIn(), 0);
  reachCodeStep();
  // The five scripted refusals are used up, so this wrong code gets the server's normal answer,
  // which brings its own reason.
  model->handleCellInput("000000", 0);
  ASSERT_TRUE(settled());
  EXPECT_EQ(model->errorMessage(), QString::fromUtf8("The code is incorrect \u2014 4 attempts left."));
  // Editing a cell removes the message and the red look.
  model->handleCellInput("1", 0);
  EXPECT_EQ(model->phase(), Phase::code);
  EXPECT_EQ(model->cellState(), SignInCardModel::CellState::normal);
}

TEST_F(SignIn, ServiceFaultsGiveTheCardsTextsAndLogNoAnswer) {
  struct Case {
    const char* name;
    // The route that gets the fault. It also decides below whether the case is checked at the
    // address step or at the code step.
    const char* path;
    Json fault;
    const char* logged;
  };
  const std::vector<Case> cases{
      {"code request: server error", "v1/auth/request-code", Json{{"status", 503}, {"body", "down for reader@example.com"}},
       "requestCode failed: Account service HTTP 503"},
      {"code request: time-out", "v1/auth/request-code", Json{{"hang", true}}, "requestCode failed: Account service network error"},
      {"code request: connection dropped", "v1/auth/request-code", Json{{"drop", true}},
       "requestCode failed: Account service network error"},
      {"verify: server error echoing the code", "v1/auth/verify", Json{{"status", 500}, {"body", R"({"error":"bad 123456 reader@example.com"})"}},
       "verifyCode failed: Account service HTTP 500"},
      {"verify: malformed body", "v1/auth/verify", Json{{"status", 200}, {"body", R"({"token":17})"}},
       "verifyCode failed: Account service response could not be decoded"},
      {"verify: time-out", "v1/auth/verify", Json{{"hang", true}}, "verifyCode failed: Account service network error"},
      {"verify: device limit", "v1/auth/verify", Json{{"status", 403}, {"body", R"({"error":"device_limit"})"}},
       "verifyCode failed: Account service HTTP 403"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model starts each case with five attempts and no message. The entitlement state is
    // shared by all cases, so an address stored by any one of them would show in the last check.
    model = std::make_unique<SignInCardModel>();
    model->setAccount(AccountHandles{cloud->session, entitlement.get()});
    const bool atSend = std::string(c.path) == "v1/auth/request-code";
    // A verify case first needs a code request that succeeds. It runs before the capture starts,
    // so the log holds just what the fault caused.
    if (!atSend) reachCodeStep();
    cloud->server.script(c.path, Json::array({c.fault}));
    platform::LogCapture log;
    if (atSend) {
      model->setEmail(kEmail);
      model->sendCode();
      ASSERT_TRUE(settled());
      EXPECT_EQ(model->errorMessage(), kSendFailed);
      EXPECT_TRUE(model->showsEmailError());
      // After a failed send the same address can be sent again without editing it.
      EXPECT_TRUE(model->sendEnabled());
    } else {
      // Five digits leave the last cell empty and start nothing; the sixth, put into cell 5,
      // completes the code and starts the verification.
      model->handleCellInput("12345", 0);
      model->handleCellInput("6", 5);
      ASSERT_TRUE(settled());
      EXPECT_EQ(model->errorMessage(), kVerifyFailed);
      EXPECT_TRUE(model->showsCodeError());
      // A service fault says nothing about the code, so it costs no attempt and the digits stay
      // for another try.
      EXPECT_EQ(model->attemptsRemaining(), 5);
      EXPECT_EQ(model->codeDigitList(), digits("123456"));
    }
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_FALSE(log.anywhere("reader@"));
    EXPECT_FALSE(log.anywhere("123456"));
    // No address may be stored unless a verification succeeded, even when the service answered 200
    // with a body that could not be read.
    EXPECT_FALSE(entitlement->hasEmail());
  }
}

TEST_F(SignIn, AnAddressThatFailsThePatternSendsNothing) {
  // No dot in the domain, a space in the name, and two @ signs. From the second round on, sendCode
  // is called while the phase is still error, so it has to accept that phase.
  for (const char* typed : {"reader@example", "rea der@example.com", "a@@b.c"}) {
    SCOPED_TRACE(typed);
    model->setEmail(typed);
    model->sendCode();
    // Checked without waiting, since the pattern is tested before anything is sent.
    EXPECT_EQ(model->phase(), Phase::error);
    EXPECT_EQ(model->errorMessage(), "Enter a valid email address.");
    EXPECT_TRUE(model->showsEmailError());
    // The rejected text stays as typed, so it can be corrected.
    EXPECT_EQ(model->email(), typed);
  }
  // Gives queued work a chance to run, so that a request sent by mistake could be counted.
  QCoreApplication::processEvents();
  EXPECT_EQ(cloud->requestCount("v1/auth/request-code"), 0u);
}

TEST_F(SignIn, TheResendCountdownGatesTheResend) {
  // At 20 ms a step, the 30 steps take about 600 ms instead of half a minute.
  model->setTiming({std::chrono::milliseconds(20), std::chrono::milliseconds(600)});
  reachCodeStep();
  model->handleCellInput("12", 0);
  model->resendCode();  // still counting: nothing happens
  EXPECT_EQ(model->codeDigitList(), digits("12...."));
  ASSERT_TRUE(waitUntil([&] { return model->resendIn() == 0; }));
  EXPECT_EQ(model->resendLabel(), "Resend code");
  EXPECT_TRUE(model->resendEnabled());
  // Still the one request from reaching the code step, so the early resend sent nothing.
  EXPECT_EQ(cloud->requestCount("v1/auth/request-code"), 1u);

  // A resend empties the cells and restarts at 30 s before the service has answered.
  cloud->server.setLatency("v1/auth/request-code", std::chrono::milliseconds(300));
  model->handleCellInput("1", 3);
  model->resendCode();
  // The answer is held back for 300 ms, so the values here are set by resendCode itself and not by
  // the reply.
  EXPECT_EQ(model->resendIn(), 30);
  EXPECT_EQ(model->codeDigitList(), digits("......"));
  EXPECT_EQ(model->attemptsRemaining(), 5);
  EXPECT_EQ(model->focusedIndex(), 0);
  // The countdown runs at one step per tick: a second countdown never joins in.
  ASSERT_TRUE(waitUntil([&] { return model->resendIn() == 0; }));
  EXPECT_EQ(model->phase(), Phase::code);
  EXPECT_EQ(cloud->requestCount("v1/auth/request-code"), 2u);

  // A failed resend explains itself in the code step; the countdown keeps running.
  cloud->server.script("v1/auth/request-code", Json::array({Json{{"status", 500}, {"body", "{}"}}}));
  // The count has reached 0 again by now; before that this call would have been ignored and the
  // scripted failure left unused.
  model->resendCode();
  ASSERT_TRUE(waitUntil([&] { return model->phase() == Phase::error; }));
  EXPECT_EQ(model->errorMessage(), QString::fromUtf8("Couldn\u2019t resend the code. Try again in a moment."));
  EXPECT_TRUE(model->showsCodeError());
  // The failed resend had set the count back to 30, so reaching 0 shows that the error did not
  // stop the timer.
  ASSERT_TRUE(waitUntil([&] { return model->resendIn() == 0; }));
}

TEST_F(SignIn, ANewCodeRequestRestartsTheCountdownRatherThanAddingOne) {
  constexpr int tickMs = 40;
  model->setTiming({std::chrono::milliseconds(tickMs), std::chrono::milliseconds(600)});
  reachCodeStep();
  // Back to the address and a new code within the first tick: the first countdown must not
  // keep running beside the new one (which would count two steps per tick).
  model->useDifferentEmail();
  reachCodeStep();
  // The clock starts once the code step is open, when part of the first step may already be over.
  // The lower bound is therefore 29 steps of 40 ms, or 1160 ms, while two countdowns together
  // would be done after about 600 ms.
  QElapsedTimer elapsed;
  elapsed.start();
  std::vector<int> seen;
  QObject::connect(model.get(), &SignInCardModel::resendInChanged, model.get(), [&] { seen.push_back(model->resendIn()); });
  ASSERT_TRUE(waitUntil([&] { return model->resendIn() == 0; }));
  // Slower machines only make this longer; two countdowns at once would take half the time.
  EXPECT_GE(elapsed.elapsed(), 29 * tickMs);
  ASSERT_FALSE(seen.empty());
  // Neighbouring values must fall by exactly one, as in 29, 28, 27. This catches a skipped value
  // or a jump back to 30; two timers taking turns would pass here, which is why the time is
  // checked as well.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] - 1);
}

TEST_F(SignIn, ALateResendFailureDoesNotReopenAStepThePersonLeft) {
  // At 5 ms a step the resend opens after about 150 ms.
  model->setTiming({std::chrono::milliseconds(5), std::chrono::milliseconds(600)});
  reachCodeStep();
  ASSERT_TRUE(waitUntil([&] { return model->resendIn() == 0; }));
  // The failure is held back for 300 ms, so the card is already back at the address step when it
  // arrives.
  cloud->server.script("v1/auth/request-code", Json::array({Json{{"status", 500}, {"delay_ms", 300}, {"body", "{}"}}}));
  model->resendCode();
  model->useDifferentEmail();
  // Well past the 300 ms delay, so the failure has been delivered and had its chance to change the
  // phase.
  QTest::qWait(800);
  EXPECT_EQ(model->phase(), Phase::email);
  EXPECT_FALSE(model->showsCodeError());
}

TEST_F(SignIn, ASessionTheKeyringCouldNotKeepIsSaidSo) {
  // No Secret Service for the session: the in-memory store stands in for a missing one.
  auto refusing = std::make_shared<platform::keychain::InMemoryKeychain>();
  refusing->setUnavailable(true);
  // A copy, so swapping the keychain below leaves the fixture's own store as it was.
  KeychainSessionStore store = cloud->sessionStore;
  store.keychain = refusing;
  // The device ID store is the fixture's; just the place where the session goes is different.
  auto registration = std::make_shared<DeviceRegistration>(cloud->registration->deviceIDStore(), store);
  auto client = std::make_shared<AccountServiceClient>(cloud->server.baseURL(), registration, CloudTestAccount::shortTiming());
  // Client and session are given the same registration, so the token kept in memory after the
  // sign-in is the one the client works with. The account has to be set before the address is
  // sent.
  model->setAccount(AccountHandles{std::make_shared<AccountSession>(client, registration), entitlement.get()});
  QSignalSpy verified(model.get(), &SignInCardModel::verified);

  reachCodeStep();
  model->handleCellInput("123456", 0);
  ASSERT_TRUE(settled());
  // A session that could not be stored does not turn the sign-in into a failure; it is reported
  // through sessionKept and the notice.
  ASSERT_EQ(model->phase(), Phase::success);
  EXPECT_FALSE(model->sessionKept());
  EXPECT_EQ(model->sessionNotice(), SignInCardModel::sessionNotKeptNotice());
  EXPECT_EQ(entitlement->email(), QString(kEmail));
  // The run is signed in from memory, but nothing outlives it.
  EXPECT_TRUE(registration->sessionToken().has_value());
  EXPECT_FALSE(testing::secretToolLookup("com.kelvaraworks.session", "device_token").has_value());

  // Longer than the 600 ms after which a sign-in without a notice would emit verified by itself.
  QTest::qWait(900);
  EXPECT_EQ(verified.count(), 0);  // waits until the notice was read
  model->acknowledge();
  // The second call must do nothing, so that a double press cannot complete the sign-in twice.
  model->acknowledge();
  EXPECT_EQ(verified.count(), 1);
}

TEST_F(SignIn, AVerificationThatOutlivesTheCardStillSignsIn) {
  reachCodeStep();
  // Keeps the verification under way long enough for the card to be destroyed before the answer.
  cloud->server.setLatency("v1/auth/verify", std::chrono::milliseconds(300));
  int completions = 0;
  model->setOnVerified([&] { ++completions; });
  model->handleCellInput("123456", 0);
  ASSERT_EQ(model->phase(), Phase::verifying);
  model.reset();  // the host removed the card meanwhile
  // The handler was set on a model that no longer exists, so the running verification has to keep
  // what it needs to call it. The entitlement state must still be alive here, as the result is
  // written to it.
  ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
  EXPECT_EQ(entitlement->email(), QString(kEmail));
  // Longer than the 600 ms success delay, so a second completion would have come by now.
  QTest::qWait(700);
  EXPECT_EQ(completions, 1);
}

TEST_F(SignIn, TheCodeCellsFollowTheInputRules) {
  struct Case {
    const char* name;
    std::function<void(SignInCardModel&)> input;
    const char* digits;  // "." for an empty cell
    int focus;
    // Whether the input leaves the card verifying, which must also mean exactly one request.
    bool verifies;
  };
  // Returns an input step that types one character per cell, moving right: typeEach("456", 3) puts
  // 4, 5 and 6 into cells 3, 4 and 5. The pointer is copied, not the text, which works because the
  // callers pass string literals.
  auto typeEach = [](const char* text, int from) {
    return [=](SignInCardModel& m) {
      for (int i = 0; text[i]; ++i) m.handleCellInput(QString(QChar(text[i])), from + i);
    };
  };
  const std::vector<Case> cases{
      {"a full paste into any cell fills from the first", [](SignInCardModel& m) { m.handleCellInput("123456", 3); }, "123456", 5, true},
      {"separators and letters are dropped", [](SignInCardModel& m) { m.handleCellInput("12-34 ab56 78", 0); }, "123456", 5, true},
      {"three digits into cell 4 fill 4 and 5",
       [&](SignInCardModel& m) {
         // Cells 0 to 3 hold 1; then 7 and 8 go into cells 4 and 5 and the 9 has no cell left. The
         // code is complete up to its last cell, so it is verified.
         typeEach("1111", 0)(m);
         m.handleCellInput("789", 4);
       },
       "111178", 5, true},
      {"two digits in the middle", [](SignInCardModel& m) { m.handleCellInput("34", 1); }, ".34...", 3, false},
      {"a letter into an empty cell", [](SignInCardModel& m) { m.handleCellInput("x", 2); }, "......", 0, false},
      {"a letter into a filled cell keeps its digit",
       [](SignInCardModel& m) {
         // The input is the whole text of the cell, not just the new key: "5x" is the 5 already
         // there plus a letter that is dropped.
         m.handleCellInput("5", 2);
         m.handleCellInput("5x", 2);
       },
       "..5...", 3, false},
      {"typing into a filled cell shifts into the next", [](SignInCardModel& m) {
         // "57" in a cell that holds 5 is read as the old digit and a new one, so the 7 moves to
         // cell 3 and the focus to cell 4.
         m.handleCellInput("5", 2);
         m.handleCellInput("57", 2);
       },
       "..57..", 4, false},
      {"six digits typed one by one", typeEach("123456", 0), "123456", 5, true},
      {"a digit completing the code in cell 2 only moves on",
       [&](SignInCardModel& m) {
         // Cell 2 is the last gap and the 3 fills it, yet nothing is sent: the input ended in cell
         // 2, not in cell 5. The focus just moves to cell 3.
         typeEach("12", 0)(m);
         typeEach("456", 3)(m);
         m.handleCellInput("3", 2);
       },
       "123456", 3, false},
      {"backspace in an empty cell clears the one before",
       [&](SignInCardModel& m) {
         // Cell 3 is empty, so the 3 in cell 2 is removed and the focus follows it there.
         typeEach("123", 0)(m);
         m.deleteBackward(3);
       },
       "12....", 2, false},
      {"backspace in a filled cell keeps the focus",
       [&](SignInCardModel& m) {
         // Cell 1 holds a digit, so that digit goes and the others keep their places, leaving a
         // gap between 1 and 3.
         typeEach("123", 0)(m);
         m.setFocusedIndex(1);
         m.deleteBackward(1);
       },
       "1.3...", 1, false},
      {"backspace in cell 0", [&](SignInCardModel& m) {
         m.handleCellInput("9", 0);
         m.setFocusedIndex(0);
         m.deleteBackward(0);
       },
       "......", 0, false},
      {"arrows stop at the ends", [](SignInCardModel& m) {
         // The first and third calls are at the ends and move nothing; the last one goes from 5 to
         // 4, which is the focus expected.
         m.focusPrevious(0);
         m.setFocusedIndex(5);
         m.focusNext(5);
         m.focusPrevious(5);
       },
       "......", 4, false},
  };
  // A scripted refusal answers every verification these cases start.
  Json refusals = Json::array();
  // Four of the cases start a verification, so eight refusals leave some to spare.
  for (int i = 0; i < 8; ++i) refusals.push_back(Json{{"status", 401}, {"body", R"({"error":"invalid_code"})"}});
  cloud->server.script("v1/auth/verify", refusals);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so digits, focus and used attempts do not carry over.
    model = std::make_unique<SignInCardModel>();
    model->setAccount(AccountHandles{cloud->session, entitlement.get()});
    reachCodeStep();
    const auto before = verifyRequests();
    c.input(*model);
    // These three checks have to come before settled: no answer has been handled yet, and the
    // refusal will empty the cells, reset the focus and end the verifying phase.
    EXPECT_EQ(model->codeDigitList(), digits(c.digits));
    EXPECT_EQ(model->focusedIndexValue(), c.focus);
    EXPECT_EQ(model->phase() == Phase::verifying, c.verifies);
    // Lets a started verification end before the next case replaces the model, and makes sure its
    // request has been counted.
    ASSERT_TRUE(settled());
    EXPECT_EQ(verifyRequests() - before, c.verifies ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kelvara
