/*
 * Decides whether two UTF-8 texts are the same to a reader even when their bytes differ, and
 * hashes them to match. Everything rests on one helper that decomposes a text with ICU, or reports
 * that it cannot. Comparison tries cheap byte checks before calling it, and the overloads for
 * optionals and lists reduce to the comparison of two texts. The hash runs over the decomposed
 * bytes, so equal texts get equal hashes.
 */
#include "SharedModels/Text/CanonicalText.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kelvara {
namespace {

// Without the cast, a signed char holding 0xC3 would be -61 and pass as ASCII. An empty text
// counts as ASCII.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// nullopt when the text is not valid UTF-8.
std::optional<std::string> nfd(std::string_view text) {
  // ASCII text is already its own decomposition, so ICU is not needed.
  if (isAscii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be deleted.
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU replaces ill-formed sequences with U+FFFD, which would make different texts equal: check
  // the conversion round-trips first.
  const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // For example, a lone byte 0xFF becomes U+FFFD and comes back as the three bytes EF BF BD, so
  // the comparison fails.
  std::string back;
  unicode.toUTF8String(back);
  if (back != text) return std::nullopt;
  const icu::UnicodeString decomposed = normalizer->normalize(unicode, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  decomposed.toUTF8String(out);
  return out;
}

}  // namespace

std::string canonicalDecomposition(std::string_view text) {
  auto out = nfd(text);
  return out ? std::move(*out) : std::string(text);
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Both must be ASCII for this shortcut: the Kelvin sign U+212A decomposes to a plain "K", so an
  // ASCII text can equal a non-ASCII one.
  if (isAscii(a) && isAscii(b)) return false;
  const auto na = nfd(a);
  const auto nb = nfd(b);
  if (!na || !nb) return false;  // the bytes already differ
  return *na == *nb;
}

bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  // Past this line both are present or both absent, so !a below means two absent texts, which are
  // equal. Absent and present but empty differ.
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

bool canonicallyEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!canonicallyEqual(a[i], b[i])) return false;
  }
  return true;
}

bool canonicallyEqual(const std::optional<std::vector<std::string>>& a,
                      const std::optional<std::vector<std::string>>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || canonicallyEqual(*a, *b);
}

// The loop variable is unsigned so that bytes from 0x80 up are not sign-extended into the high
// bits of h. The multiplication wraps modulo 2^64.
std::uint64_t canonicalTextHash(std::string_view text) {
  const std::string normal = canonicalDecomposition(text);
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : normal) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace kelvara
