// Which deep links do what: the scheme and host decide, exactly, and no text can crash the check.

#include <gtest/gtest.h>

#include <string>

#include "Platform/Log/Log.h"
#include "app/Shell/DeepLink.h"

namespace kelvara {
namespace {

using Action = DeepLink::Action;

// Pins down how a link's text becomes an action and what that action then does. DeepLink::decide
// classifies the text alone, while DeepLink::handle also writes one log entry and calls the poll
// hook for a completed purchase. The scheme is judged first: a wrong one gives ignoredScheme
// whatever follows, and only with the right one does the host choose between the purchase actions
// and unhandled. The tests cover the classification table, the effects of each action, and long,
// non-ASCII or NUL-holding text.
struct Case {
  const char* url;
  Action action;
};

TEST(DeepLink, SchemeAndHostDecideTheAction) {
  // User, port, path, query and fragment do not count: "user@purchase-complete:99/x" still has the
  // host purchase-complete. With one slash or three the host is empty and the same word is only a
  // path, hence unhandled. Both comparisons are case-sensitive, and neither trims spaces nor
  // decodes percent escapes.
  const Case cases[] = {
      {"dirazereroz://purchase-complete", Action::purchaseComplete},
      {"dirazereroz://purchase-complete/", Action::purchaseComplete},
      {"dirazereroz://purchase-complete/any/path?session=1&x=2#frag", Action::purchaseComplete},
      {"dirazereroz://purchase-complete?x=1", Action::purchaseComplete},
      {"dirazereroz://purchase-complete#x", Action::purchaseComplete},
      {"dirazereroz://user@purchase-complete:99/x", Action::purchaseComplete},
      {"dirazereroz://purchase-cancelled", Action::purchaseCancelled},
      {"dirazereroz://purchase-cancelled/purchase-complete", Action::purchaseCancelled},
      // Our scheme, but no host or another host.
      {"dirazereroz://", Action::unhandled},
      {"dirazereroz:", Action::unhandled},
      {"dirazereroz:purchase-complete", Action::unhandled},
      {"dirazereroz:/purchase-complete", Action::unhandled},
      {"dirazereroz:///purchase-complete", Action::unhandled},
      {"dirazereroz://Purchase-Complete", Action::unhandled},
      {"dirazereroz://purchase-completed", Action::unhandled},
      {"dirazereroz://open?host=purchase-complete", Action::unhandled},
      {"dirazereroz://[::1]/purchase-complete", Action::unhandled},
      {"dirazereroz://[unclosed", Action::unhandled},
      // Another scheme or none, whatever the host.
      {"https://purchase-complete", Action::ignoredScheme},
      {"DIRAZEREROZ://purchase-complete", Action::ignoredScheme},
      {"dirazereroz2://purchase-complete", Action::ignoredScheme},
      {" dirazereroz://purchase-complete", Action::ignoredScheme},
      {"//purchase-complete", Action::ignoredScheme},
      {"purchase-complete", Action::ignoredScheme},
      {"", Action::ignoredScheme},
      {":", Action::ignoredScheme},
      {"1dirazereroz://purchase-complete", Action::ignoredScheme},
      {"diraz%65reroz://purchase-complete", Action::ignoredScheme},
      {"/home/user/video.mp4", Action::ignoredScheme},
      {"--help", Action::ignoredScheme},
  };
  // The quotes in the message keep an empty link or a leading space visible.
  for (const auto& c : cases) {
    EXPECT_EQ(DeepLink::decide(c.url).action, c.action) << '"' << c.url << '"';
  }
}

TEST(DeepLink, EachActionLogsItsLineAndOnlyPurchaseCompletePolls) {
  struct Expectation {
    const char* url;
    platform::LogLevel level;
    const char* line;
    int polls;
  };
  // The expected messages are fixed texts without the link itself. The mailto row carries printf
  // conversions, which must leave the logged line unchanged.
  const Expectation cases[] = {
      {"dirazereroz://purchase-complete/x?y=1", platform::LogLevel::info, "Deep link: purchase-complete \u2014 polling account", 1},
      {"dirazereroz://purchase-cancelled", platform::LogLevel::info, "Deep link: purchase-cancelled \u2014 no-op", 0},
      {"dirazereroz://elsewhere", platform::LogLevel::error, "Deep link: unhandled action", 0},
      {"mailto:%s%n%x", platform::LogLevel::error, "Ignoring deep link with unexpected scheme", 0},
  };
  for (const auto& c : cases) {
    // A new capture for each link, so the count of one entry below belongs to this link alone.
    platform::LogCapture capture;
    int polls = 0;
    DeepLink::handle(c.url, [&] { ++polls; });
    EXPECT_EQ(polls, c.polls) << c.url;
    const auto entries = capture.entries();
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(entries.size(), 1u) << c.url;
    EXPECT_EQ(entries[0].subsystem, "com.kelvaraworks");
    EXPECT_EQ(entries[0].category, "DeepLink");
    EXPECT_EQ(entries[0].level, c.level) << c.url;
    EXPECT_EQ(entries[0].message, c.line);
  }
}

TEST(DeepLink, OddTextIsClassifiedWithoutReadingPastIt) {
  // The host becomes 65,536 letters long, which must end as an ordinary unknown host.
  std::string text = "dirazereroz://";
  text += std::string(1 << 16, 'a');
  EXPECT_EQ(DeepLink::decide(text).action, Action::unhandled);
  // The explicit length of 34 is 14 for the scheme and slashes, 17 for the host, 1 for the NUL and
  // 2 for "/x". Without it the string would end at the NUL and be the plain purchase-complete
  // link.
  const std::string withNul("dirazereroz://purchase-complete\0/x", 34);
  EXPECT_EQ(DeepLink::decide(withNul).action, Action::unhandled);
  const std::string utf8 = "dirazereroz://p\xC3\xBCrchase-complete";
  EXPECT_EQ(DeepLink::decide(utf8).action, Action::unhandled);
  // No poll hook set: the link is still handled and logged.
  platform::LogCapture capture;
  EXPECT_EQ(DeepLink::handle("dirazereroz://purchase-complete", {}), Action::purchaseComplete);
  // The log line is the same as with a hook, although nothing is polled here.
  EXPECT_TRUE(capture.contains("polling account"));
}

}  // namespace
}  // namespace kelvara
