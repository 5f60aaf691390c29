// The sign-in card's text rules, as tables: Unicode trimming and the address pattern, the
// digits a code cell keeps, and the wrong-code line.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/Account/SignInText.h"

namespace kelvara::signin {
namespace {

// Each row is checked twice: the trimmed text must match exactly, and validity is judged on that
// trimmed text, not on what was typed. No-break, em and line-separator spaces go at the ends, yet
// the same characters inside an address stay and make it invalid. Letter case is kept.
TEST(SignInAddress, TrimsUnicodeSpaceAndChecksThePattern) {
  struct Case {
    QString typed;
    QString trimmed;
    bool valid;
  };
  const std::vector<Case> cases{
      {"reader@example.com", "reader@example.com", true},
      {"  Reader@Example.COM\n", "Reader@Example.COM", true},
      {QString::fromUtf8("\u00A0\u2003reader@example.com\u2028\t"), "reader@example.com", true},
      {QString::fromUtf8("r\u00E9ader@exampl\u00E9.fr"), QString::fromUtf8("r\u00E9ader@exampl\u00E9.fr"), true},
      {"reader@example", "reader@example", false},
      {"reader@@example.com", "reader@@example.com", false},
      {"rea der@example.com", "rea der@example.com", false},
      {QString::fromUtf8("rea\u00A0der@example.com"), QString::fromUtf8("rea\u00A0der@example.com"), false},
      {QString::fromUtf8("reader@exa\u2028mple.com"), QString::fromUtf8("reader@exa\u2028mple.com"), false},
      {"@example.com", "@example.com", false},
      {"reader@.com", "reader@.com", false},
      {"   ", "", false},
  };
  for (const auto& c : cases) {
    // Names the failing row, since the expectations below share their lines between all rows.
    SCOPED_TRACE(c.typed.toStdString());
    EXPECT_EQ(trimmedAddress(c.typed), c.trimmed);
    EXPECT_EQ(isValidAddress(trimmedAddress(c.typed)), c.valid);
  }
}

TEST(SignInCodeInput, KeepsCharactersThatStartWithANumber) {
  struct Case {
    QString text;
    QStringList kept;
  };
  const std::vector<Case> cases{
      {"123456", {"1", "2", "3", "4", "5", "6"}},
      {"12-34 ab", {"1", "2", "3", "4"}},
      {"x", {}},
      {"", {}},
      {QString::fromUtf8("\uFF11\u0663\u00BD"), {QString::fromUtf8("\uFF11"), QString::fromUtf8("\u0663"), QString::fromUtf8("\u00BD")}},
      {QString::fromUtf8("1\uFE0F\u20E3a"), {QString::fromUtf8("1\uFE0F\u20E3")}},
      {QString::fromUtf8("\U0001D7D8"), {QString::fromUtf8("\U0001D7D8")}},  // mathematical bold zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(numericCharacters(c.text), c.kept);
  }
}

// Without a message of its own the line falls back to "Incorrect code", and one attempt takes the
// singular. At zero attempts the whole line is replaced, even when a message such as "Code
// expired" was given.
TEST(SignInCodeInput, WrongCodeAndResendLines) {
  EXPECT_EQ(wrongCodeMessage(std::nullopt, 4), QString::fromUtf8("Incorrect code \u2014 4 attempts left."));
  EXPECT_EQ(wrongCodeMessage(std::nullopt, 1), QString::fromUtf8("Incorrect code \u2014 1 attempt left."));
  EXPECT_EQ(wrongCodeMessage(QString("Code expired"), 2), QString::fromUtf8("Code expired \u2014 2 attempts left."));
  EXPECT_EQ(wrongCodeMessage(QString("Code expired"), 0), "Too many attempts. Request a new code.");
  EXPECT_EQ(resendLabel(30), "Resend code in 30s");
  EXPECT_EQ(resendLabel(1), "Resend code in 1s");
  EXPECT_EQ(resendLabel(0), "Resend code");
}

}  // namespace
}  // namespace kelvara::signin
