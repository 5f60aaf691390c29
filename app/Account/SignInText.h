#pragma once
// The sign-in card's text rules as pure functions: trimming and checking the address, picking
// the digits out of what a code cell received, and the wrong-code line.
//
// Unicode throughout: white space is what the platform's trimming counts (the space separators,
// line and paragraph separators, U+0009–U+000D and U+0085), the address pattern is ICU's, and a
// "character" is a grapheme cluster.

#include <QString>
#include <QStringList>

#include <optional>

namespace kelvara::signin {

/// The address without leading and trailing white space and line breaks; letter case kept.
QString trimmedAddress(const QString& typed);

/// Whether the (trimmed) address matches ^[^\s@]+@[^\s@]+\.[^\s@]+$ with Unicode \s.
bool isValidAddress(const QString& trimmed);

/// The characters of text, in order, whose first code point has a numeric type (decimal,
/// digit or numeric): 0–9, the digits of other scripts, fractions, numeric symbols.
QStringList numericCharacters(const QString& text);

/// "<reason or Incorrect code> — N attempt(s) left." for N above 0, else
/// "Too many attempts. Request a new code.".
QString wrongCodeMessage(const std::optional<QString>& reason, int attemptsLeft);

/// "Resend code in 30s" (for seconds above 0) or "Resend code".
QString resendLabel(int resendIn);

}  // namespace kelvara::signin
