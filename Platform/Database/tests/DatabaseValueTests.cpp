/*
 * Checks how C++ values map to SQLite storage classes and back, first on values alone, then
 * through real statements, and last through the typed accessors of a row. Decoding is strict: a
 * value that does not fit the requested type gives nullopt, which a row turns into a
 * RowDecodingError. Code stands in for types that supply their own conversion, and it is used for
 * both binding and reading. The round trip goes through a file that is closed and reopened, so it
 * covers what SQLite stored and not just what was bound.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <limits>

#include "Platform/Database/DatabaseQueue.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

using SC = DatabaseValue::StorageClass;

// A type that binds itself through databaseValue() and reads itself through text/blob hooks,
// the way identifiers do.
struct Code {
  std::string value;
  std::string databaseValue() const { return "code:" + value; }
  // Accepts only what databaseValue() writes: "code:x" gives "x", while "text" lacks the prefix
  // and gives nullopt. substr clamps the length, so input shorter than five characters is rejected
  // without throwing.
  static std::optional<Code> fromDatabaseText(std::string_view text) {
    if (text.substr(0, 5) != "code:") return std::nullopt;
    return Code{std::string(text.substr(5))};
  }
  // Treats the bytes as text, so a code stored as a blob follows the same prefix rule.
  static std::optional<Code> fromDatabaseBlob(std::span<const std::byte> bytes) {
    return fromDatabaseText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

TEST(DatabaseValueTest, DecodingFollowsTheStorageClassRules) {
  const double big = 9223372036854775808.0;  // 2^63: does not fit an int64
  struct Case {
    const char* name;
    DatabaseValue value;
    std::optional<std::int64_t> asInt;
    std::optional<double> asDouble;
    std::optional<std::string> asText;
    std::optional<bool> asBool;
  };
  // Numbers and text never convert into each other, so "12" is not an integer and 42 is not text.
  // A real reads as an integer only when nothing is lost: 3.0 gives 3, but 3.5 and 2^63 give
  // nullopt. Only integers read as bool.
  const std::vector<Case> cases = {
      {"null", DatabaseValue(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"integer", DatabaseValue(42), 42, 42.0, std::nullopt, true},
      {"zero", DatabaseValue(0), 0, 0.0, std::nullopt, false},
      {"integral real", DatabaseValue(3.0), 3, 3.0, std::nullopt, std::nullopt},
      {"fractional real", DatabaseValue(3.5), std::nullopt, 3.5, std::nullopt, std::nullopt},
      {"real too big for int64", DatabaseValue(big), std::nullopt, big, std::nullopt, std::nullopt},
      {"text", DatabaseValue("12"), std::nullopt, std::nullopt, "12", std::nullopt},
      {"utf8 blob", DatabaseValue(DatabaseBlob{'a', 'b'}), std::nullopt, std::nullopt, "ab", std::nullopt},
      {"non-utf8 blob", DatabaseValue(DatabaseBlob{0xff, 0xfe}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeDatabaseValue<std::int64_t>(c.value), c.asInt);
    EXPECT_EQ(decodeDatabaseValue<double>(c.value), c.asDouble);
    EXPECT_EQ(decodeDatabaseValue<std::string>(c.value), c.asText);
    EXPECT_EQ(decodeDatabaseValue<bool>(c.value), c.asBool);
  }
  // 2^40 fits an int64 but not an int32, and must be refused rather than truncated.
  EXPECT_EQ(decodeDatabaseValue<std::int32_t>(DatabaseValue(std::int64_t{1} << 40)), std::nullopt);
  EXPECT_EQ(decodeDatabaseValue<std::int32_t>(DatabaseValue(-7)), -7);
  EXPECT_EQ(decodeDatabaseValue<DatabaseBlob>(DatabaseValue("hi")), (DatabaseBlob{'h', 'i'}));
  EXPECT_EQ(decodeDatabaseValue<DatabaseBlob>(DatabaseValue(1)), std::nullopt);
}

TEST(DatabaseValueTest, Utf8Validation) {
  EXPECT_TRUE(isValidUtf8("plain"));
  EXPECT_TRUE(isValidUtf8("\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"));  // é 中 😀
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));                              // overlong "/"
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));                          // surrogate
  EXPECT_FALSE(isValidUtf8("\xE4\xB8"));                              // truncated
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));                      // beyond U+10FFFF
}

TEST(DatabaseValueTest, EveryKindRoundTripsThroughAFileWithItsStorageClass) {
  const auto path = testing::makeTempDir("values") / "values.sqlite";
  // The explicit length keeps all three bytes; built from the literal alone, the string would end
  // at the NUL.
  const std::string withNul("a\0b", 3);
  const std::vector<DatabaseValue> values = {
      DatabaseValue(),
      DatabaseValue(std::numeric_limits<std::int64_t>::min()),
      DatabaseValue(std::numeric_limits<std::int64_t>::max()),
      DatabaseValue(-0.25),
      DatabaseValue(""),
      DatabaseValue(withNul),
      DatabaseValue("\xE7\xB9\x81\xE9\xAB\x94"),
      DatabaseValue(DatabaseBlob{}),  // an empty blob stays a blob, not NULL
      DatabaseValue(DatabaseBlob{0, 1, 2, 255}),
  };
  {
    // This scope drops the first queue, so the rows are read back through a newly opened one.
    auto queue = DatabaseQueue::open(path);
    queue->write([&](Database& db) {
      // Column x has no declared type, so SQLite applies no affinity and stores values in the
      // class they were bound with. The key i preserves the order of the list for the comparison.
      db.execute("CREATE TABLE v (i INTEGER PRIMARY KEY, x)");
      for (std::size_t i = 0; i < values.size(); ++i) {
        db.execute("INSERT INTO v (i, x) VALUES (?, ?)", {static_cast<std::int64_t>(i), values[i]});
      }
    });
  }
  auto queue = DatabaseQueue::open(path);
  const auto rows = queue->read([](Database& db) { return db.fetchAll("SELECT x, typeof(x) AS t FROM v ORDER BY i"); });
  ASSERT_EQ(rows.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i][0], values[i]);
    // typeof() reports lower-case names such as "integer", so the class name is lowered before
    // comparing. This catches a value that decodes equal but was stored in another class.
    std::string expected(values[i].storageClassName());
    for (auto& ch : expected) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(rows[i].get<std::string>("t"), expected);
  }
}

TEST(DatabaseValueTest, NaNIsStoredAsNull) {
  auto queue = DatabaseQueue::openInMemory();
  // SQLite has no NaN and turns one into NULL when it is bound, so the value does not survive a
  // round trip.
  const auto value = queue->read(
      [](Database& db) { return db.fetchOne("SELECT ? AS x", {std::numeric_limits<double>::quiet_NaN()}); });
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)[0].isNull());
}

TEST(DatabaseValueTest, OptionalsAndConvertibleTypesBind) {
  auto queue = DatabaseQueue::openInMemory();
  const std::optional<std::string> none;
  const std::optional<std::int64_t> some = 5;
  const auto row = queue->read([&](Database& db) {
    // An empty optional binds as NULL, a filled one as its content, and Code as the text from its
    // databaseValue(), here "code:x".
    return *db.fetchOne("SELECT ? AS a, ? AS b, ? AS c", {none, some, Code{"x"}});
  });
  EXPECT_TRUE(row[0].isNull());
  EXPECT_EQ(row.get<std::int64_t>("b"), 5);
  EXPECT_EQ(row.get<std::string>("c"), "code:x");
  // Reading as Code strips the prefix again, unlike the plain string read above.
  EXPECT_EQ(row.get<Code>("c").value, "x");
}

TEST(RowTest, TypedAccessIsChecked) {
  auto queue = DatabaseQueue::openInMemory();
  const auto row = queue->read([](Database& db) {
    // The cast makes b a blob, so reading it as Code takes the blob hook instead of the text one.
    return *db.fetchOne("SELECT 1 AS n, NULL AS absent, 'text' AS t, 2.5 AS r, CAST('code:q' AS BLOB) AS b");
  });
  EXPECT_EQ(row.get<std::int64_t>("N"), 1);  // names ignore ASCII case
  EXPECT_EQ(row.optional<std::string>("absent"), std::nullopt);
  // A missing column and a NULL look the same through optional(), so a misspelt name is not
  // reported there.
  EXPECT_EQ(row.optional<std::string>("missing"), std::nullopt);
  EXPECT_EQ(row.get<Code>("b").value, "q");
  const auto twins = queue->read([](Database& db) { return *db.fetchOne("SELECT 1 AS x, 2 AS x"); });
  EXPECT_EQ(twins.get<std::int64_t>("x"), 1);  // the leftmost of equal names
  // The second of two equal names can be reached only by index.
  EXPECT_EQ(twins.get<std::int64_t>(std::size_t{1}), 2);

  struct Bad {
    const char* what;
    std::function<void()> access;
  };
  // Here optional() must throw as well: it forgives absence, not a present value of the wrong
  // kind. Index 9 is past the row's five columns and must give the same error type as a missing
  // name.
  const std::vector<Bad> bad = {
      {"missing required column", [&] { row.get<std::string>("missing"); }},
      {"NULL required value", [&] { row.get<std::string>("absent"); }},
      {"text read as integer", [&] { row.get<std::int64_t>("t"); }},
      {"fractional read as integer", [&] { row.get<std::int64_t>("r"); }},
      {"integer read as text", [&] { row.get<std::string>("n"); }},
      {"present optional of the wrong kind", [&] { row.optional<std::int64_t>("t"); }},
      {"text that does not parse", [&] { row.get<Code>("t"); }},
      {"index out of range", [&] { row.get<std::int64_t>(std::size_t{9}); }},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.what);
    try {
      b.access();
      ADD_FAILURE() << "no error";
    } catch (const RowDecodingError& e) {
      // Decoding errors carry a SQLite code as well, so callers that look at result codes can
      // handle them like other database errors.
      EXPECT_EQ(e.resultCode(), SQLITE_MISMATCH);
    }
  }
}

}  // namespace
}  // namespace kelvara::platform
