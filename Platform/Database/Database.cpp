/*
 * Runs SQL text on an SQLite connection and turns its results into Row values and its failures
 * into DatabaseError. execute, fetchAll and fetchOne all go through run, which prepares, binds and
 * steps one statement after another; a RowSink collects the rows, and a null sink discards them.
 * The schema queries are built on the fetches. The connection handle and the commit bookkeeping
 * live in the shared state_, which is consulted after each completed statement to decide whether
 * onCommitted is called.
 */
#include "Platform/Database/Database.h"

#include <sqlite3.h>

#include <cctype>

#include "Platform/Database/internal/ConnectionState.h"

namespace kelvara::platform {
namespace {

// Owns one prepared statement, so a throw in the middle of binding or stepping still finalises it.
// finalize() clears the pointer, which makes the destructor's second call a no-op; copying is
// disabled because two owners would finalise the same handle.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() { finalize(); }
  void finalize() {
    sqlite3_finalize(s_);
    s_ = nullptr;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

// Strips blanks and semicolons from both ends, so " ; SELECT 1; " becomes "SELECT 1". The result
// points into the input and must not outlive it. The cast matters because isspace is undefined for
// negative char values.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.front())) || s.front() == ';')) s.remove_prefix(1);
  while (!s.empty() && (std::isspace(static_cast<unsigned char>(s.back())) || s.back() == ';')) s.remove_suffix(1);
  return s;
}

// Reads the connection's latest error, so call it before any other SQLite call on the same handle
// can replace that error.
[[noreturn]] void fail(sqlite3* db, std::string_view sql) {
  throw DatabaseError(sqlite3_extended_errcode(db), sqlite3_errmsg(db), std::string(trimmed(sql)));
}

[[noreturn]] void failArgumentCount(std::size_t expected, std::size_t given, std::string_view sql) {
  throw DatabaseError(SQLITE_RANGE,
                      "wrong number of statement arguments: " + std::to_string(expected) + " expected, " +
                          std::to_string(given) + " given",
                      std::string(trimmed(sql)));
}

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite take its own copy of text and blobs,
// so the value need not outlive this call.
void bind(sqlite3* db, sqlite3_stmt* s, int index, const DatabaseValue& value, std::string_view sql) {
  int rc = SQLITE_OK;
  switch (value.storageClass()) {
    case DatabaseValue::StorageClass::null: rc = sqlite3_bind_null(s, index); break;
    case DatabaseValue::StorageClass::integer: rc = sqlite3_bind_int64(s, index, *value.integer()); break;
    case DatabaseValue::StorageClass::real: rc = sqlite3_bind_double(s, index, *value.real()); break;
    case DatabaseValue::StorageClass::text: {
      const auto& t = *value.text();
      rc = sqlite3_bind_text64(s, index, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case DatabaseValue::StorageClass::blob: {
      const auto& b = *value.blob();
      // A null pointer would bind NULL: an empty blob must stay a (zero-length) blob.
      rc = b.empty() ? sqlite3_bind_zeroblob(s, index, 0)
                     : sqlite3_bind_blob64(s, index, b.data(), b.size(), SQLITE_TRANSIENT);
      break;
    }
  }
  if (rc != SQLITE_OK) fail(db, sql);
}

DatabaseValue columnValue(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return DatabaseValue(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
    case SQLITE_FLOAT: return DatabaseValue(sqlite3_column_double(s, i));
    case SQLITE_TEXT: {
      // The text is fetched before its length because the fetch may convert the encoding, and the
      // length must describe the converted bytes. Using the length also keeps embedded zero bytes.
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      const int n = sqlite3_column_bytes(s, i);
      return DatabaseValue(std::string(p ? p : "", p ? static_cast<std::size_t>(n) : 0));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
      const int n = sqlite3_column_bytes(s, i);
      return DatabaseValue(p ? DatabaseBlob(p, p + n) : DatabaseBlob{});
    }
    default: return DatabaseValue();
  }
}

}  // namespace

struct Database::RowSink {
  std::vector<Row> rows;
  std::size_t limit = 0;  // 0: all
};

// Works through the text one statement at a time, each taking its arguments from where the
// previous one stopped: with three arguments, "INSERT INTO t VALUES (?); INSERT INTO u VALUES (?,
// ?)" uses one, then two. A statement is prepared only after the earlier ones have run, so it can
// use a table they created. For the same reason, an error in a later statement does not by itself
// undo the earlier ones.
void Database::run(std::string_view sql, const StatementArguments& arguments, RowSink* sink) {
  sqlite3* db = state_.handle;
  const char* cursor = sql.data();
  const char* const end = sql.data() + sql.size();
  std::size_t nextArgument = 0;
  bool ranOne = false;
  while (cursor < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // Cleared before each prepare so that a value left by an earlier statement does not carry over
    // into this one.
    state_.preparingDrop = false;
    const int prepared = sqlite3_prepare_v2(db, cursor, static_cast<int>(end - cursor), &raw, &tail);
    const std::string_view text(cursor, static_cast<std::size_t>((tail ? tail : end) - cursor));
    if (prepared != SQLITE_OK) fail(db, text);
    cursor = tail ? tail : end;
    if (raw == nullptr) continue;  // only blanks or a comment
    Statement statement(raw);
    // Found only when a second statement has been prepared: the first has already run by then, the
    // second is never stepped.
    if (sink != nullptr && ranOne) {
      throw DatabaseError(SQLITE_MISUSE, "a fetch runs exactly one statement", std::string(trimmed(sql)));
    }
    const int parameters = sqlite3_bind_parameter_count(raw);
    const std::size_t remaining = arguments.size() - nextArgument;
    // Lets surplus arguments be refused before the final statement runs. A trailing comment is not
    // trimmed away, so for "DELETE FROM t; -- x" this is false and the check after the loop
    // reports the surplus, once the statement has run.
    const bool last = trimmed(std::string_view(cursor, static_cast<std::size_t>(end - cursor))).empty();
    if (static_cast<std::size_t>(parameters) > remaining || (last && static_cast<std::size_t>(parameters) != remaining)) {
      failArgumentCount(static_cast<std::size_t>(parameters), remaining, text);
    }
    for (int i = 1; i <= parameters; ++i) bind(db, raw, i, arguments[nextArgument++], text);

    std::shared_ptr<const std::vector<std::string>> names;
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(db, text);
      if (sink == nullptr) continue;
      // Tested after the step, so with a limit of 1 and three matching rows the second is stepped
      // to but not read, and the third is never reached.
      if (sink->limit != 0 && sink->rows.size() >= sink->limit) break;
      const int count = sqlite3_column_count(raw);
      // Built at the first row and shared by all rows of the statement, so the names are not
      // copied per row.
      if (!names) {
        auto list = std::make_shared<std::vector<std::string>>();
        for (int i = 0; i < count; ++i) {
          const char* name = sqlite3_column_name(raw, i);
          list->emplace_back(name ? name : "");
        }
        names = std::move(list);
      }
      std::vector<DatabaseValue> values;
      values.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) values.push_back(columnValue(raw, i));
      sink->rows.emplace_back(names, std::move(values));
    }
    ranOne = true;
    // The statement is finalised here, before observers look at the committed changes.
    statement.finalize();
    afterStatement();
  }
  if (nextArgument != arguments.size()) failArgumentCount(nextArgument, arguments.size(), sql);
  if (sink != nullptr && !ranOne) {
    throw DatabaseError(SQLITE_MISUSE, "a fetch needs one statement", std::string(trimmed(sql)));
  }
}

// Calls onCommitted once changes are waiting and no transaction is open: inside BEGIN ... COMMIT,
// autocommit is off until the COMMIT has run. While processingCommits is set, statements that come
// through here do not trigger the callback again.
void Database::afterStatement() {
  if (!state_.committedChanges.empty() && !state_.processingCommits && sqlite3_get_autocommit(state_.handle) != 0 &&
      state_.onCommitted) {
    state_.onCommitted();
  }
}

void Database::execute(std::string_view sql, const StatementArguments& arguments) { run(sql, arguments, nullptr); }

std::vector<Row> Database::fetchAll(std::string_view sql, const StatementArguments& arguments) {
  RowSink sink;
  run(sql, arguments, &sink);
  return std::move(sink.rows);
}

// Further matching rows are ignored, not treated as an error; no row gives nullopt.
std::optional<Row> Database::fetchOne(std::string_view sql, const StatementArguments& arguments) {
  RowSink sink;
  sink.limit = 1;
  run(sql, arguments, &sink);
  if (sink.rows.empty()) return std::nullopt;
  return std::move(sink.rows.front());
}

std::int64_t Database::lastInsertedRowID() const { return sqlite3_last_insert_rowid(state_.handle); }

std::int64_t Database::changesCount() const { return sqlite3_changes64(state_.handle); }

bool Database::isInsideTransaction() const { return sqlite3_get_autocommit(state_.handle) == 0; }

// The name is compared exactly, so a table created as Users is not found as users. Views do not
// count.
bool Database::tableExists(std::string_view table) {
  return fetchOne("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)}).has_value();
}

std::vector<Database::ColumnInfo> Database::columns(std::string_view table) {
  std::vector<ColumnInfo> out;
  for (const auto& row : fetchAll("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)",
                                  {std::string(table)})) {
    ColumnInfo info;
    info.name = row.get<std::string>("name");
    info.type = row.optional<std::string>("type").value_or("");
    info.notNull = row.get<std::int64_t>("notnull") != 0;
    // This is the default's SQL text, not its value: DEFAULT 'x' comes back with its quotes, and a
    // column without a default gives nullopt.
    info.defaultValue = row.optional<std::string>("dflt_value");
    // 0 for a column outside the primary key, otherwise its position from 1: PRIMARY KEY (a, b)
    // gives a 1 and b 2.
    info.primaryKeyIndex = row.get<int>("pk");
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace kelvara::platform
