// The account tab's pure rules: error texts, device names, relative times.

#include <gtest/gtest.h>

#include <QString>
#include <fstream>
#include <stdexcept>

#include "MLEngine/Account/AccountServiceError.h"
#include "app/Settings/Account/AccountDateText.h"
#include "app/Settings/Account/AccountErrorText.h"
#include "app/Settings/Account/DeviceDisplayName.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

// Checks the account tab's text rules as plain functions, without a service or a scene. Most tests
// run a table of inputs and expected texts, and print the input when a row fails. The inputs that
// would vary between machines, such as the computer name, the machine-info file, the current time
// and the locale, are passed in as arguments, so results don't depend on where the tests run.
// These first constants are the expected error texts; the fallback is also handed to the function,
// as the caller's own text for errors without a fixed one.
const QString kFallback = QStringLiteral("Couldn’t load devices.");
const QString kNetwork = QStringLiteral("Network error. Check your connection and try again.");
const QString kSignedOut = QStringLiteral("You’re signed out. Sign in again to continue.");

TEST(AccountErrorMessage, ShowsFixedTextsAndNeverTheErrorsOwnDescription) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString expected;
  };
  // The kind of error decides, not its message: two network errors with different details share
  // one text, while a runtime_error that says "network" gets the fallback. An HTTP 401 is not
  // treated as signed out either. The thrown int and the null pointer show that values without a
  // what() text are handled.
  const Case cases[] = {
      {"network time-out", std::make_exception_ptr(AccountServiceError::network("timed out")), kNetwork},
      {"network other detail", std::make_exception_ptr(AccountServiceError::network("Could not resolve host")), kNetwork},
      {"not signed in", std::make_exception_ptr(AccountServiceError::notSignedIn()), kSignedOut},
      {"http 500", std::make_exception_ptr(AccountServiceError::http(500, "boom")), kFallback},
      {"http 401", std::make_exception_ptr(AccountServiceError::http(401, "")), kFallback},
      {"decoding", std::make_exception_ptr(AccountServiceError::decoding("devices: bad")), kFallback},
      {"invalid code", std::make_exception_ptr(AccountServiceError::invalidCode(std::nullopt)), kFallback},
      {"another error type", std::make_exception_ptr(std::runtime_error("network")), kFallback},
      {"not an exception", std::make_exception_ptr(42), kFallback},
      {"no error", nullptr, kFallback},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(accountErrorMessage(c.error, kFallback), c.expected) << c.name;
  }
  EXPECT_TRUE(isNotSignedIn(std::make_exception_ptr(AccountServiceError::notSignedIn())));
  EXPECT_FALSE(isNotSignedIn(std::make_exception_ptr(AccountServiceError::http(401, "no session"))));
}

// Sets the two fields that the display name depends on here and leaves the others at their
// defaults.
AccountDevice device(std::string id, bool current) {
  AccountDevice d;
  d.deviceId = std::move(id);
  d.isCurrent = current;
  return d;
}

TEST(DeviceDisplayName, NamesThisComputerAfterItAndOthersByTheirIdentifiersStart) {
  struct Case {
    AccountDevice device;
    QString computerName;
    QString expected;
  };
  // Other computers show at most eight characters of their identifier: "0123456789AB" becomes
  // "01234567" and "ABC" stays whole. The given computer name counts just for the current device,
  // with "This computer" when it is empty. The byte strings are split in two because a hex escape
  // would otherwise swallow the digits or letters A to F that follow it.
  const Case cases[] = {
      {device("0123456789AB", false), "studio", QStringLiteral("Computer · 01234567")},
      {device("ABC", false), "studio", QStringLiteral("Computer · ABC")},
      {device("ABCDEFGH", false), "studio", QStringLiteral("Computer · ABCDEFGH")},
      // Counted in user-perceived characters: an accented letter made of two code points and
      // a flag made of two surrogate pairs count one each.
      {device("e\xCC\x81" "1234567890", false), "", QStringLiteral("Computer · e\u03011234567")},
      {device("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" "ABCDEFGHIJ", false), "", QStringLiteral("Computer · 🇩🇪ABCDEFG")},
      {device("0123456789AB", true), "Ada’s workstation", QStringLiteral("Ada’s workstation")},
      {device("0123456789AB", true), "", QStringLiteral("This computer")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(deviceDisplayName(c.device, c.computerName), c.expected) << c.device.deviceId;
  }
}

TEST(DeviceDisplayName, ComputerNamePrefersThePrettyHostName) {
  const auto dir = testing::makeTempDir("machine-info");
  struct Case {
    const char* file;  // nullptr: no file
    QString expected;
  };
  // The key may stand on any line, and double or single quotes are stripped. An empty value, a
  // blank one and a missing file all lead to the host name.
  const Case cases[] = {
      {"PRETTY_HOSTNAME=\"Ada’s workstation\"\nICON_NAME=computer\n", QStringLiteral("Ada’s workstation")},
      {"ICON_NAME=computer\nPRETTY_HOSTNAME='studio'\n", QStringLiteral("studio")},
      {"PRETTY_HOSTNAME=\n", QStringLiteral("ada-pc")},
      {"PRETTY_HOSTNAME=\"  \"\n", QStringLiteral("ada-pc")},
      {nullptr, QStringLiteral("ada-pc")},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each row gets its own path, so the row without a file finds nothing left by an earlier one.
    const auto path = dir / ("machine-info-" + std::to_string(n++));
    if (c.file) std::ofstream(path) << c.file;
    // The host name is passed with a leading space and a line break, and is expected back trimmed.
    EXPECT_EQ(computerNameFrom(path, QStringLiteral(" ada-pc\n")), c.expected) << (c.file ? c.file : "(no file)");
  }
}

// Dereferences the conversion's result directly, so the argument must be a time that Date can
// represent.
Date at(double unixSeconds) { return *Date::fromTimeIntervalSince1970(unixSeconds); }

TEST(RelativeTimeText, AbbreviatedLargestWholeUnitInTheGivenLanguage) {
  const Date now = at(1'800'000'000);
  struct Case {
    double secondsBefore;
    const char* locale;
    QString expected;
  };
  // Positive values lie in the past, negative ones in the future. Units are cut, not rounded: 3599
  // s is 59 min, 2 * 3600 + 1800 = 9000 s is 2.5 hours and shows 2, and 15 days show 2 weeks. Half
  // a second ahead still reads "in 0 sec.", so the direction survives when the number becomes 0.
  const Case cases[] = {
      {0, "en_US", QStringLiteral("0 sec. ago")},
      {-0.5, "en_US", QStringLiteral("in 0 sec.")},
      {59, "en_US", QStringLiteral("59 sec. ago")},
      {60, "en_US", QStringLiteral("1 min. ago")},
      {3599, "en_US", QStringLiteral("59 min. ago")},
      {2 * 3600 + 1800, "en_US", QStringLiteral("2 hr. ago")},
      {3 * 86400, "en_US", QStringLiteral("3 days ago")},
      {15 * 86400, "en_US", QStringLiteral("2 wk. ago")},
      {-5 * 60, "en_US", QStringLiteral("in 5 min.")},
      {3 * 86400, "de_DE", QStringLiteral("vor 3 Tagen")},
      {2 * 3600, "de_DE", QStringLiteral("vor 2 Std.")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(relativeTimeText(at(1'800'000'000 - c.secondsBefore), now, c.locale), c.expected)
        << c.secondsBefore << " s in " << c.locale;
  }
  EXPECT_EQ(lastActiveText(at(1'800'000'000 - 120), now, "en_US"), QStringLiteral("Last active 2 min. ago"));
}

}  // namespace
}  // namespace kelvara
