// What a person is told after an update check: each outcome's texts and whether it offers the
// download page.

#include <gtest/gtest.h>

#include "app/Shell/UpdateCheckOutcome.h"

namespace kelvara {
namespace {

// Feeds UpdateCheckOutcome::of one row at a time, with 1.2.0 as the installed version, and
// compares the four texts a person would see. A non-empty error decides first, even when the check
// also reports a newer version. Without an error the availability flag picks the title and
// message, and a newer version gets the download button only when there is a page to open.
TEST(UpdateCheckOutcome, EachOutcomeSaysWhatTheCheckFound) {
  struct Case {
    const char* name;
    bool available;
    const char* latest;
    const char* page;
    const char* error;
    const char* title;
    const char* message;
    const char* accept;
    const char* cancel;
  };
  const Case cases[] = {
      {"newer, with a page", true, "1.4.0", "https://example.com/download", "", "A new version is available",
       "Kelvara 1.4.0 is available. You have 1.2.0.", "Open Download Page", "Later"},
      {"newer, no usable page", true, "1.4.0", "", "", "A new version is available",
       "Kelvara 1.4.0 is available. You have 1.2.0.", "", "Later"},
      {"up to date", false, "1.2.0", "https://example.com/download", "", "Kelvara is up to date",
       "You have the latest version (1.2.0).", "", "OK"},
      {"failed", false, "", "", "Host not found", "Couldn\u2019t check for updates", "Host not found", "", "OK"},
      {"an error wins over a version", true, "9.0", "https://example.com/download", "Connection refused",
       "Couldn\u2019t check for updates", "Connection refused", "", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outcome = UpdateCheckOutcome::of(c.available, QString::fromUtf8(c.latest), QUrl(QString::fromUtf8(c.page)),
                                                QString::fromUtf8(c.error), QStringLiteral("1.2.0"));
    EXPECT_EQ(outcome.title, QString::fromUtf8(c.title));
    EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
    EXPECT_EQ(outcome.acceptText, QString::fromUtf8(c.accept));
    EXPECT_EQ(outcome.cancelText, QString::fromUtf8(c.cancel));
    // The page and the button go together: the up-to-date row passes a page in, yet its accept
    // text is empty, so the outcome must come back without the page.
    EXPECT_EQ(outcome.downloadPage.isEmpty(), outcome.acceptText.isEmpty());
  }
}

}  // namespace
}  // namespace kelvara
