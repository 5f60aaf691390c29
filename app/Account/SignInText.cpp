/*
 * Trims and checks a typed address, splits cell input into digits, and words the wrong-code and
 * resend texts. An address has to be trimmed before it is checked. When ICU reports a failure, the
 * check answers false and the digit list stays empty.
 */
#include "app/Account/SignInText.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace kelvara::signin {

namespace {

bool isTrimmedSpace(char32_t c) {
  // These are control characters, which the Unicode category test below does not count as
  // separators.
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

}  // namespace

QString trimmedAddress(const QString& typed) {
  // Blank input ends with begin equal to end and so gives an empty address.
  const QList<uint> points = typed.toUcs4();
  qsizetype begin = 0;
  qsizetype end = points.size();
  while (begin < end && isTrimmedSpace(points[begin])) ++begin;
  while (end > begin && isTrimmedSpace(points[end - 1])) --end;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + begin), end - begin);
}

bool isValidAddress(const QString& trimmed) {
  UErrorCode status = U_ZERO_ERROR;
  // Compiled on the first call and then shared; each call makes its own matcher, which holds the
  // changing state.
  static const std::unique_ptr<icu::RegexPattern> pattern([] {
    UErrorCode s = U_ZERO_ERROR;
    UParseError parseError;
    return icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"), 0, parseError, s);
  }());
  if (!pattern) return false;
  const icu::UnicodeString input = toIcu(trimmed);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  // The anchors make find() cover the whole input, but $ also matches before a final line break,
  // hence the need for trimmed input.
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

QStringList numericCharacters(const QString& text) {
  QStringList out;
  if (text.isEmpty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return out;
  const icu::UnicodeString input = toIcu(text);
  it->setText(input);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    // ICU and QString both count UTF-16 units, so the boundaries fit text.mid() directly. "1a2"
    // gives "1" and "2"; a digit with a combining mark stays one entry.
    const UChar32 first = input.char32At(start);
    if (u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE) out.append(text.mid(start, end - start));
  }
  return out;
}

QString wrongCodeMessage(const std::optional<QString>& reason, int attemptsLeft) {
  // With no attempts left the reason is dropped.
  if (attemptsLeft <= 0) return QStringLiteral("Too many attempts. Request a new code.");
  return reason.value_or(QStringLiteral("Incorrect code")) + QStringLiteral(" \u2014 ") + QString::number(attemptsLeft) +
         QStringLiteral(" attempt") + (attemptsLeft == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" left.");
}

QString resendLabel(int resendIn) {
  if (resendIn < 1) return QStringLiteral("Resend code");
  return QStringLiteral("Resend code in %1s").arg(resendIn);
}

}  // namespace kelvara::signin
