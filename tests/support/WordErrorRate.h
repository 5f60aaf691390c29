/*
 * Splits two texts into normalised words and finds the smallest number of word edits that turns
 * one into the other, keeping a single row of the edit distance table.
 */
#pragma once
// Word error rate for recognition tests: (substitutions + deletions + insertions) ÷ reference
// words, over lower-cased words (ASCII letters, digits and apostrophes; other characters split).

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace kelvara::testing {

inline std::vector<std::string> normalizedWords(const std::string& text) {
  std::vector<std::string> words;
  std::string current;
  for (char c : text) {
    // isalnum and tolower are undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '\'') {
      current += static_cast<char>(std::tolower(u));
    } else if (!current.empty()) {
      words.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(current);
  return words;
}

// For "a b c" against "a x c d" the last row is 3 2 2 1 2, so the result is 2 / 3, about 0.67.
// Many insertions can push it above 1.
inline double wordErrorRate(const std::string& reference, const std::string& hypothesis) {
  const auto ref = normalizedWords(reference);
  const auto hyp = normalizedWords(hypothesis);
  if (ref.empty()) return hyp.empty() ? 0.0 : 1.0;
  std::vector<std::size_t> row(hyp.size() + 1);
  for (std::size_t j = 0; j <= hyp.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= ref.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] no longer has once overwritten.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= hyp.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return static_cast<double>(row[hyp.size()]) / static_cast<double>(ref.size());
}

}  // namespace kelvara::testing
