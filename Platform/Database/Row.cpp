/*
 * Pairs a row's values with shared column names by position and looks values up by name. The
 * constructor enforces equal counts, which lets find use a name's index on the values.
 */
#include "Platform/Database/Row.h"

#include <algorithm>

namespace kelvara::platform {
namespace {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Bytes outside A to Z, including those of multi-byte UTF-8 characters, must match exactly.
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

Row::Row(std::shared_ptr<const std::vector<std::string>> names, std::vector<DatabaseValue> values)
    : names_(std::move(names)), values_(std::move(values)) {
  if (names_->size() != values_.size()) throw std::invalid_argument("Row: names and values differ in count");
}

// Null means no such column; a NULL value still gives a pointer, which points into this row.
const DatabaseValue* Row::find(std::string_view column) const {
  const auto& names = *names_;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == column) return &values_[i];
  }
  // Runs only after the exact pass fails, so with columns ID and id, asking for id finds the
  // second. Among equal matches the leftmost wins.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (equalsIgnoringAsciiCase(names[i], column)) return &values_[i];
  }
  return nullptr;
}

std::string Row::mismatch(const DatabaseValue& v) {
  return "a " + std::string(v.storageClassName()) + " value cannot be read as the requested type";
}

}  // namespace kelvara::platform
