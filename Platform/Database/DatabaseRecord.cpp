/*
 * Builds the SQL text for inserting, updating, selecting, deleting and counting records. Each
 * builder quotes its names through quotedIdentifier and leaves values as ? placeholders, so
 * arguments must be bound in placeholder order.
 */
#include "Platform/Database/DatabaseRecord.h"

namespace kelvara::platform::record {

std::string quotedIdentifier(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    // An undoubled quote would end the identifier early; a"b comes out as "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string insertStatement(std::string_view table, std::span<const std::string_view> columns) {
  std::string names;
  std::string marks;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      marks += ", ";
    }
    names += quotedIdentifier(columns[i]);
    marks += "?";
  }
  return "INSERT INTO " + quotedIdentifier(table) + " (" + names + ") VALUES (" + marks + ")";
}

std::string updateStatement(std::string_view table, std::span<const std::string_view> columns) {
  std::string sets;
  // Starts at 1 because the key goes in the WHERE clause, so its placeholder comes last: columns
  // id, title, size give SET "title" = ?, "size" = ? WHERE "id" = ?. record::update moves the key
  // value to the back to match.
  for (std::size_t i = 1; i < columns.size(); ++i) {
    if (i > 1) sets += ", ";
    sets += quotedIdentifier(columns[i]) + " = ?";
  }
  return "UPDATE " + quotedIdentifier(table) + " SET " + sets + " WHERE " + quotedIdentifier(columns[0]) + " = ?";
}

std::string selectAllStatement(std::string_view table) { return "SELECT * FROM " + quotedIdentifier(table); }

std::string selectByKeyStatement(std::string_view table, std::string_view key) {
  return "SELECT * FROM " + quotedIdentifier(table) + " WHERE " + quotedIdentifier(key) + " = ?";
}

std::string deleteByKeyStatement(std::string_view table, std::string_view key) {
  return "DELETE FROM " + quotedIdentifier(table) + " WHERE " + quotedIdentifier(key) + " = ?";
}

std::string countStatement(std::string_view table) { return "SELECT COUNT(*) FROM " + quotedIdentifier(table); }

}  // namespace kelvara::platform::record
