/*
 * Exercises strict JSON reading, JSON writing and Base64 through their public functions. Most read
 * tests parse a small literal and then convert a member, so a failure can be tied to the
 * conversion and not to the syntax. A sample enum and a sample struct stand for the types that
 * plug into the conversion templates through RawEnumTraits and toJson/fromJson.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"

namespace kelvara {
enum class Shade { light, darkBlue };
// Having a cases table is what satisfies the RawEnum concept and steers as() and from() to their
// enum branches. The specialisation must come before the first use of Shade with them.
template <>
struct platform::RawEnumTraits<Shade> {
  static constexpr std::array cases{std::pair{Shade::light, std::string_view{"light"}},
                                    std::pair{Shade::darkBlue, std::string_view{"darkBlue"}}};
};
}  // namespace kelvara

namespace kelvara::platform {
namespace {

// Carries one required and one optional member, so that a round trip covers both; the defaulted
// comparison lets tests compare whole values.
struct Point {
  std::int64_t x = 0;
  std::optional<std::string> label;
  Json toJson() const {
    Json j = {{"x", x}};
    json::setOptional(j, "label", label);
    return j;
  }
  static Point fromJson(const Json& j) { return {json::require<std::int64_t>(j, "x"), json::optional<std::string>(j, "label")}; }
  bool operator==(const Point&) const = default;
};

TEST(JsonRead, IntegersAreStrict) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } cases[] = {
      {R"({"n": 3})", true, 3},
      {R"({"n": -7})", true, -7},
      {R"({"n": 3.0})", true, 3},       // an integral float names the integer
      {R"({"n": 3.5})", false, 0},      // a fraction is not an integer
      {R"({"n": "3"})", false, 0},
      {R"({"n": true})", false, 0},
      {R"({"n": null})", false, 0},
      {R"({})", false, 0},
      {R"({"n": 18446744073709551615})", false, 0},  // beyond int64
      {R"({"n": 1e300})", false, 0},
  };
  // Parsing happens outside EXPECT_THROW, so a text the parser refuses cannot pass for a refused
  // conversion.
  for (const auto& c : cases) {
    const Json j = json::parse(c.text);
    if (c.ok) {
      EXPECT_EQ(json::require<std::int64_t>(j, "n"), c.value) << c.text;
    } else {
      EXPECT_THROW(json::require<std::int64_t>(j, "n"), JsonError) << c.text;
    }
  }
  // Fits an int64 but exceeds the int32 maximum of 2147483647, so the limit follows the requested
  // type.
  EXPECT_THROW(json::require<std::int32_t>(json::parse(R"({"n": 3000000000})"), "n"), JsonError);
}

TEST(JsonRead, IntegralFloatsReachEachTypesExactBounds) {
  EXPECT_EQ(json::require<std::int32_t>(json::parse(R"({"n": 2147483647.0})"), "n"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, and the minus sign is not
  // part of the literal.
  EXPECT_EQ(json::require<std::int32_t>(json::parse(R"({"n": -2147483648.0})"), "n"), -2147483647 - 1);
  EXPECT_THROW(json::require<std::int32_t>(json::parse(R"({"n": 2147483648.0})"), "n"), JsonError);
  EXPECT_THROW(json::require<std::int32_t>(json::parse(R"({"n": -2147483649.0})"), "n"), JsonError);
  // uint8_t has 8 value bits, so the exclusive upper bound is 2^8 = 256: 255.0 passes and 256.0
  // does not.
  EXPECT_EQ(json::require<std::uint8_t>(json::parse(R"({"n": 255.0})"), "n"), 255);
  EXPECT_THROW(json::require<std::uint8_t>(json::parse(R"({"n": 256.0})"), "n"), JsonError);
  EXPECT_THROW(json::require<std::uint8_t>(json::parse(R"({"n": -1.0})"), "n"), JsonError);
  // 9223372036854775807.0 is the double 2^63, one past the int64 maximum.
  EXPECT_THROW(json::require<std::int64_t>(json::parse(R"({"n": 9223372036854775807.0})"), "n"), JsonError);
  // -2^63 is exactly representable as a double, so the lower bound is inclusive.
  EXPECT_EQ(json::require<std::int64_t>(json::parse(R"({"n": -9223372036854775808.0})"), "n"),
            std::numeric_limits<std::int64_t>::min());
}

TEST(JsonRead, OtherTypesAndOptionals) {
  const Json j = json::parse(R"({"s": "x", "b": false, "d": 2, "f": 1.5, "arr": [1, 2], "nul": null, "bad": [1, "x"]})");
  EXPECT_EQ(json::require<std::string>(j, "s"), "x");
  EXPECT_FALSE(json::require<bool>(j, "b"));
  EXPECT_DOUBLE_EQ(json::require<double>(j, "d"), 2.0);  // an integer reads as a double
  EXPECT_FLOAT_EQ(json::require<float>(j, "f"), 1.5f);
  EXPECT_EQ(json::require<std::vector<int>>(j, "arr"), (std::vector<int>{1, 2}));
  EXPECT_EQ(json::optional<std::string>(j, "nul"), std::nullopt);
  EXPECT_EQ(json::optional<std::string>(j, "absent"), std::nullopt);
  EXPECT_THROW(json::optional<std::string>(j, "b"), JsonError);  // present but wrong type
  // One ill-typed element fails the whole vector; no shortened result comes back.
  EXPECT_THROW(json::require<std::vector<int>>(j, "bad"), JsonError);
  EXPECT_THROW(json::require<bool>(j, "d"), JsonError);
  EXPECT_THROW(json::require<std::string>(json::parse("[1]"), "s"), JsonError);  // not an object
  // 1e300 is a finite double above the float maximum, so it is refused instead of being narrowed.
  EXPECT_THROW(json::require<float>(json::parse(R"({"f": 1e300})"), "f"), JsonError);
}

TEST(JsonRead, EnumsMatchRawTextExactly) {
  EXPECT_EQ(json::as<Shade>(Json("darkBlue")), Shade::darkBlue);
  for (const char* bad : {"DarkBlue", "dark_blue", "", " light"}) {
    EXPECT_THROW(json::as<Shade>(Json(bad)), JsonError) << bad;
  }
  // A number is refused by the type check, before any lookup in the table of cases.
  EXPECT_THROW(json::as<Shade>(Json(1)), JsonError);
  EXPECT_EQ(json::from(Shade::light), Json("light"));
  EXPECT_EQ(allCases<Shade>().size(), 2u);
}

TEST(JsonRead, NestedErrorsNameTheKey) {
  const Json j = json::parse(R"({"points": [{"x": 1}, {"x": "one"}]})");
  try {
    (void)json::require<std::vector<Point>>(j, "points");
    FAIL() << "expected an error";
  } catch (const JsonError& e) {
    // The vector branch of as() names the element "points[1]", and the error from Point::fromJson
    // is rethrown with that name in front of its own key "x".
    EXPECT_NE(std::string(e.what()).find("points[1]"), std::string::npos) << e.what();
  }
}

// n levels of arrays (or objects {"k": …}) around one number.
std::string nested(std::size_t n, bool objects) {
  // nested(2, false) gives [[1]] and nested(2, true) gives {"k":{"k":1}}; the number itself adds
  // no level.
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += objects ? "{\"k\":" : "[";
  text += "1";
  for (std::size_t i = 0; i < n; ++i) text += objects ? "}" : "]";
  return text;
}

TEST(JsonRead, DeepNestingIsRefusedBeforeAnythingIsBuilt) {
  const std::size_t max = json::maxNestingDepth;
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {nested(max, false), true},
      {nested(max, true), true},
      {nested(max + 1, false), false},
      {nested(max + 1, true), false},
      {"[" + nested(max, true) + "]", false},  // arrays and objects count together
      {nested(10000, false), false},           // 20 KB that used to exhaust the stack when copied
      {std::string(50000, '['), false},        // unterminated too: refused by depth, not parsed
      // Brackets inside strings (escaped quotes included) are text, not nesting.
      {"[\"" + std::string(1000, '[') + "\\\"" + std::string(1000, '{') + "\"]", true},
      // Closing brackets end levels: many shallow siblings are fine.
      {"[" + [] { std::string s; for (int i = 0; i < 1000; ++i) s += (i ? "," : "") + nested(10, false); return s; }() + "]", true},
  };
  for (const auto& c : cases) {
    // Only the start of the text goes into the trace, as some cases run to tens of thousands of
    // characters.
    SCOPED_TRACE(c.text.substr(0, 40) + "… (" + std::to_string(c.text.size()) + " bytes)");
    if (c.ok) {
      const Json j = json::parse(c.text);
      const Json copy = j;  // the recursive operations stay within the stack
      EXPECT_EQ(copy, j);
      EXPECT_EQ(json::parse(json::write(j)), j);
    } else {
      // Checks the message as well as the type, because the parser's own syntax errors also arrive
      // as JsonError. The unterminated case would otherwise pass without the depth check.
      try {
        (void)json::parse(c.text);
        ADD_FAILURE() << "parsed";
      } catch (const JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("nested deeper than"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(JsonRead, MembersReadAsJsonAreNotCopied) {
  const Json j = json::parse(R"({"a": [1, 2], "n": null})");
  // Comparing addresses proves that the result points into j; an equal copy would fail. Such
  // results stay valid only while j does.
  EXPECT_EQ(&json::require<Json>(j, "a"), &j.at("a"));
  EXPECT_EQ(json::optional<Json>(j, "a"), &j.at("a"));
  EXPECT_EQ(json::optional<Json>(j, "n"), nullptr);
  EXPECT_EQ(json::optional<Json>(j, "absent"), nullptr);
  EXPECT_THROW(json::require<Json>(j, "n"), JsonError);
  // A value that is not an object throws even for an optional member; only a missing or null
  // member gives nullptr.
  EXPECT_THROW(json::optional<Json>(Json::array(), "a"), JsonError);
}

TEST(JsonRead, SyntaxAndEncodingErrors) {
  // In order: empty text, an unclosed object, trailing text, a trailing comma, single quotes, and
  // 0xff, a byte that never occurs in UTF-8.
  for (const char* bad : {"", "{", "{\"a\":1} x", "[1,]", "{'a':1}", "\"\xff\""}) {
    EXPECT_THROW(json::parse(bad), JsonError) << bad;
  }
}

TEST(JsonWrite, RefusesNonFiniteNumbersAnywhere) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    // The bad number sits in an array two objects down, so the finiteness check has to recurse to
    // find it.
    Json j = {{"a", {{"b", Json::array({1, bad})}}}};
    EXPECT_THROW(json::write(j), JsonError);
    EXPECT_THROW(json::write(j, true), JsonError);
  }
  // Ill-formed UTF-8 passes the number check and is refused during serialisation, whose exception
  // becomes a JsonError.
  EXPECT_THROW(json::write(Json(std::string("\xff"))), JsonError);
}

TEST(JsonWrite, PrettySortedAndRoundTrips) {
  // The keys are given out of order at both levels, so the expected texts show sorting inside
  // nested objects too.
  Json j = {{"zeta", 1}, {"alpha", {{"m", 2.5}, {"b", "é"}}}};
  const std::string pretty = json::write(j, true);
  EXPECT_EQ(pretty, "{\n  \"alpha\": {\n    \"b\": \"é\",\n    \"m\": 2.5\n  },\n  \"zeta\": 1\n}");
  EXPECT_EQ(json::write(j), R"({"alpha":{"b":"é","m":2.5},"zeta":1})");
  // Parsing yields an unsigned 1 where j holds a signed one; nlohmann compares numbers by value,
  // so they are equal.
  EXPECT_EQ(json::parse(pretty), j);

  const Point p{42, "here"};
  EXPECT_EQ(json::as<Point>(json::parse(json::write(json::from(p)))), p);
  const Point bare{7, std::nullopt};
  EXPECT_FALSE(json::from(bare).contains("label"));  // absent optional is left out
}

TEST(Base64, EncodesAndDecodesStrictly) {
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64::encode(c.plain), c.encoded);
    auto decoded = base64::decode(c.encoded);
    // Has to be fatal, as the next line dereferences the optional.
    ASSERT_TRUE(decoded) << c.encoded;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.plain);
  }
  // These cover wrong lengths, a pad in the first or second place, a space, the nonzero hidden bit
  // of "Zh==", padding before the last group, and '-', which is not in this alphabet.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9", "Zh==", "=Zg=", "Zg==Zg==", "Zm-v"}) {
    EXPECT_FALSE(base64::decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace kelvara::platform
