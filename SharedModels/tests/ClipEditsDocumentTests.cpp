/*
 * Pins down the JSON form of a single clip's edit and of the document that maps clip ids to edits.
 * The edit tests start from an edit built in memory, turn it into JSON, change or write and parse
 * it, and read it back, so one test often covers both directions. The document tests feed whole
 * texts to the reader and then look at how string keys become clip ids. Reading is strict about
 * required keys and value kinds, yet lenient about unknown keys and unknown style names, and the
 * tables hold both halves of that rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Clips/ClipEditsDocument.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// Gives all ten fields a value, so toJson has to write every optional key. The initialisers are
// positional: if members of ClipEdit change order, this list must follow, and two swapped flags
// would still compile. The empty middle caption line is there to show that a blank override is
// kept and not dropped.
ClipEdit fullEdit() {
  return ClipEdit{2,
                  "Why \u201Cless\u201D is more",
                  false,
                  true,
                  false,
                  TaglineCardStylePreset::glassOutlined,
                  1.2,
                  CaptionStylePreset::karaokePerWord,
                  0.9,
                  std::vector<std::string>{"first line", "", "third line"}};
}

TEST(ClipEditJson, DefaultEditWritesOnlyTheRequiredKeys) {
  const Json j = ClipEdit::defaultEdit().toJson();
  EXPECT_EQ(j, json::parse(R"({"captionsEnabled": true, "introEnabled": true, "taglineEnabled": true, "taglineIndex": 0})"));
  // Going through text, and not only through the Json value, also proves that the written form
  // parses again.
  EXPECT_EQ(ClipEdit::fromJson(json::parse(json::write(j, true))), ClipEdit::defaultEdit());
}

TEST(ClipEditJson, FullEditRoundTripsAndNeverWritesNull) {
  const ClipEdit edit = fullEdit();
  const Json j = edit.toJson();
  // Four required keys plus the six optional ones.
  EXPECT_EQ(j.size(), 10u);
  EXPECT_EQ(j.at("taglineStyle"), "glassOutlined");
  EXPECT_EQ(j.at("captionStyle"), "karaokePerWord");
  // The blank line stays at index 1, so "third line" keeps index 2.
  EXPECT_EQ(j.at("captionTextOverrides"), Json::array({"first line", "", "third line"}));
  const ClipEdit back = ClipEdit::fromJson(json::parse(json::write(j, true)));
  EXPECT_EQ(back, edit);
  // Equal edits must hash alike, or a lookup in an unordered container would miss an edit that was
  // read back.
  EXPECT_EQ(std::hash<ClipEdit>{}(back), std::hash<ClipEdit>{}(edit));

  // Each optional alone: present gives its key, absent leaves it out (never null).
  ClipEdit partial;
  partial.captionFontScale = 1.0;
  const Json p = partial.toJson();
  // The four required keys and captionFontScale; the five other optionals are left out.
  EXPECT_EQ(p.size(), 5u);
  EXPECT_EQ(p.at("captionFontScale"), 1.0);
  for (const auto& [key, value] : p.items()) EXPECT_FALSE(value.is_null()) << key;

  // JSON has no form for NaN or infinity. Both toJson and write sit inside the expectation, so
  // either one may be the step that throws.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()}) {
    ClipEdit e = edit;
    e.taglineFontScale = bad;
    EXPECT_THROW(json::write(e.toJson()), JsonError);
  }
}

// Runs one small change at a time against the JSON of the default edit. An unknown style name
// falls back to a fixed preset ("wavy" reads as boldWord, "retro" as titleCardWhite), whereas a
// style of the wrong JSON kind, such as 3 or an object, fails the read. A null optional reads as
// absent, but a null required key fails.
TEST(ClipEditJson, Reading) {
  struct Case {
    const char* name;
    std::function<void(Json&)> mutate;
    std::function<void(const ClipEdit&)> check;  // null: the read must fail
  };
  // A null pointer turns into an empty std::function, which tests false in the loop below and so
  // selects the branch that expects a throw.
  const auto fails = nullptr;
  const std::vector<Case> cases = {
      {"no introEnabled", [](Json& j) { j.erase("introEnabled"); }, fails},
      {"no captionsEnabled", [](Json& j) { j.erase("captionsEnabled"); }, fails},
      {"no taglineIndex", [](Json& j) { j.erase("taglineIndex"); }, fails},
      {"null taglineEnabled", [](Json& j) { j["taglineEnabled"] = nullptr; }, fails},
      {"numeric flag", [](Json& j) { j["introEnabled"] = 0; }, fails},
      {"fractional taglineIndex", [](Json& j) { j["taglineIndex"] = 1.5; }, fails},
      {"null captionStyle", [](Json& j) { j["captionStyle"] = nullptr; },
       [](const ClipEdit& e) { EXPECT_FALSE(e.captionStyle); }},
      {"unknown captionStyle", [](Json& j) { j["captionStyle"] = "wavy"; },
       [](const ClipEdit& e) { EXPECT_EQ(e.captionStyle, CaptionStylePreset::boldWord); }},
      {"known captionStyle", [](Json& j) { j["captionStyle"] = "phraseBlock"; },
       [](const ClipEdit& e) { EXPECT_EQ(e.captionStyle, CaptionStylePreset::phraseBlock); }},
      {"numeric captionStyle", [](Json& j) { j["captionStyle"] = 3; }, fails},
      {"unknown taglineStyle", [](Json& j) { j["taglineStyle"] = "retro"; },
       [](const ClipEdit& e) { EXPECT_EQ(e.taglineStyle, TaglineCardStylePreset::titleCardWhite); }},
      {"taglineStyle none", [](Json& j) { j["taglineStyle"] = "none"; },
       [](const ClipEdit& e) { EXPECT_EQ(e.taglineStyle, TaglineCardStylePreset::none); }},
      {"object taglineStyle", [](Json& j) { j["taglineStyle"] = Json::object(); }, fails},
      {"empty caption overrides", [](Json& j) { j["captionTextOverrides"] = Json::array(); },
       [](const ClipEdit& e) {
         // Stops this check before the dereference on the next line, which would be undefined on
         // an absent optional.
         ASSERT_TRUE(e.captionTextOverrides);
         EXPECT_TRUE(e.captionTextOverrides->empty());
         // A present but empty list is a different state from no list, so it must not compare
         // equal to the default.
         EXPECT_NE(e, ClipEdit::defaultEdit());
       }},
      {"null caption overrides", [](Json& j) { j["captionTextOverrides"] = nullptr; },
       [](const ClipEdit& e) { EXPECT_FALSE(e.captionTextOverrides); }},
      {"caption overrides with a number", [](Json& j) { j["captionTextOverrides"] = Json::array({"a", 1}); }, fails},
      {"caption overrides as text", [](Json& j) { j["captionTextOverrides"] = "a"; }, fails},
      {"caption overrides with null line", [](Json& j) { j["captionTextOverrides"] = Json::array({"a", nullptr}); }, fails},
      {"font scale as text", [](Json& j) { j["taglineFontScale"] = "1.2"; }, fails},
      {"font scale", [](Json& j) { j["taglineFontScale"] = 1.2; },
       [](const ClipEdit& e) { EXPECT_EQ(e.taglineFontScale, 1.2); }},
      {"integer font scale", [](Json& j) { j["captionFontScale"] = 1; },
       [](const ClipEdit& e) { EXPECT_EQ(e.captionFontScale, 1.0); }},
      {"null taglineText", [](Json& j) { j["taglineText"] = nullptr; },
       [](const ClipEdit& e) { EXPECT_FALSE(e.taglineText); }},
      {"numeric taglineText", [](Json& j) { j["taglineText"] = 5; }, fails},
      {"empty taglineText", [](Json& j) { j["taglineText"] = ""; },
       [](const ClipEdit& e) { EXPECT_EQ(e.taglineText, ""); }},
      {"unknown key", [](Json& j) { j["pinned"] = true; },
       [](const ClipEdit& e) { EXPECT_EQ(e, ClipEdit::defaultEdit()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so a key erased by one row is back for the next.
    Json j = ClipEdit::defaultEdit().toJson();
    c.mutate(j);
    if (c.check) {
      c.check(ClipEdit::fromJson(j));
    } else {
      EXPECT_THROW(ClipEdit::fromJson(j), JsonError);
    }
  }
}

// Equality has to tell an absent optional from a present one even when the present value is
// neutral, such as a scale of 1.0 or an empty list.
TEST(ClipEditEquality, AbsentDiffersFromPresent) {
  ClipEdit absent;
  ClipEdit one;
  one.captionFontScale = 1.0;
  EXPECT_NE(absent, one);

  ClipEdit emptyOverrides;
  emptyOverrides.captionTextOverrides = std::vector<std::string>{};
  EXPECT_NE(absent, emptyOverrides);

  // 0.0 and -0.0 compare equal but differ in their bits, so a hash taken over the raw bytes would
  // give equal edits different hashes.
  ClipEdit pos = one;
  ClipEdit neg = one;
  pos.taglineFontScale = 0.0;
  neg.taglineFontScale = -0.0;
  EXPECT_EQ(pos, neg);
  EXPECT_EQ(std::hash<ClipEdit>{}(pos), std::hash<ClipEdit>{}(neg));

  ClipEdit otherStyle = fullEdit();
  otherStyle.captionStyle = CaptionStylePreset::boldWord;
  EXPECT_NE(otherStyle, fullEdit());
  ClipEdit otherLines = fullEdit();
  // Differs from the original by one extra space, which shows that caption lines are compared
  // exactly, without folding white space.
  otherLines.captionTextOverrides->back() = "third  line";
  EXPECT_NE(otherLines, fullEdit());
}

// Upper case is the canonical spelling, which the tests below rely on. The second id holds digits
// only, so it reads the same in either case.
const char* kClipA = "6F1C2E4A-0B3D-4C5E-8F70-1A2B3C4D5E6F";
const char* kClipB = "00000000-0000-4000-8000-000000000001";

TEST(ClipEditsDocumentJson, Reading) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    // Expected number of entries; looked at only when ok is true.
    std::size_t edits;
  };
  const std::string good = R"({"taglineIndex": 1, "captionsEnabled": true, "taglineEnabled": false, "introEnabled": true})";
  // Lacks introEnabled, a required key, so one such entry must make the whole document fail.
  const std::string bad = R"({"taglineIndex": 1, "captionsEnabled": true, "taglineEnabled": false})";
  const std::string a = std::string("\"") + kClipA + "\"";
  const std::string b = std::string("\"") + kClipB + "\"";
  const std::vector<Case> cases = {
      {"empty", R"({"schemaVersion": 1, "edits": {}})", true, 0},
      {"two edits", R"({"schemaVersion": 1, "edits": {)" + a + ":" + good + "," + b + ":" + good + "}}", true, 2},
      {"other version", R"({"schemaVersion": 2, "edits": {)" + a + ":" + good + "}}", true, 1},
      {"unknown top-level key", R"({"schemaVersion": 1, "edits": {}, "savedBy": "x"})", true, 0},
      {"key that is no clip id", R"({"schemaVersion": 1, "edits": {"../../etc": )" + good + "}}", true, 1},
      {"one bad edit fails all", R"({"schemaVersion": 1, "edits": {)" + a + ":" + good + "," + b + ":" + bad + "}}", false, 0},
      {"edit that is not an object", R"({"schemaVersion": 1, "edits": {)" + a + ": true}}", false, 0},
      {"null edit", R"({"schemaVersion": 1, "edits": {)" + a + ": null}}", false, 0},
      {"no edits", R"({"schemaVersion": 1})", false, 0},
      {"null edits", R"({"schemaVersion": 1, "edits": null})", false, 0},
      {"edits as array", R"({"schemaVersion": 1, "edits": []})", false, 0},
      {"no schemaVersion", R"({"edits": {}})", false, 0},
      {"text schemaVersion", R"({"schemaVersion": "1", "edits": {}})", false, 0},
      {"not an object", R"([])", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsed outside the expectation on purpose: a typing slip in a case text then fails the test
    // instead of passing as an expected refusal.
    const Json j = json::parse(c.text);
    if (c.ok) {
      const ClipEditsDocument doc = ClipEditsDocument::fromJson(j);
      EXPECT_EQ(doc.edits.size(), c.edits);
    } else {
      EXPECT_THROW(ClipEditsDocument::fromJson(j), JsonError);
    }
  }
  // A version other than the current one is accepted and kept as read, not replaced by 1.
  const auto doc = ClipEditsDocument::fromJson(json::parse(R"({"schemaVersion": 2, "edits": {)" + a + ":" + good + "}}"));
  EXPECT_EQ(doc.schemaVersion, 2);
  EXPECT_FALSE(doc.edits.at(kClipA).taglineEnabled);
}

// setEdit takes a ClipID while the JSON uses strings, so this follows the id out to its upper-case
// key and back through editsByClip.
TEST(ClipEditsDocumentJson, RoundTripKeyedByUpperCaseClipId) {
  const ClipID clip = *ClipID::parse(kClipA);
  ClipEditsDocument doc;
  doc.setEdit(clip, fullEdit());
  ClipEdit second;
  second.taglineIndex = 3;
  doc.setEdit(*ClipID::parse(kClipB), second);

  const Json j = doc.toJson();
  EXPECT_EQ(j.at("schemaVersion"), 1);
  // Asserts the exact key text: a lower-case key would fail here, although editsByClip could still
  // resolve it.
  ASSERT_TRUE(j.at("edits").contains(kClipA));

  const ClipEditsDocument back = ClipEditsDocument::fromJson(json::parse(json::write(j, true)));
  EXPECT_EQ(back.schemaVersion, ClipEditsDocument::currentSchemaVersion);
  EXPECT_EQ(back.edits, doc.edits);
  EXPECT_EQ(back.editsByClip().at(clip), fullEdit());
}

// Stores four raw keys, of which two spell the same clip in different case and two are no clip
// ids. One clip must come out.
TEST(ClipEditsDocument, EditsByClipSkipsForeignKeys) {
  ClipEditsDocument doc;
  ClipEdit lower;
  lower.taglineIndex = 7;
  ClipEdit upper;
  upper.taglineIndex = 8;
  std::string lowerKey = kClipA;
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (auto& ch : lowerKey) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  doc.edits[lowerKey] = lower;
  doc.edits[kClipA] = upper;
  doc.edits["not-a-clip"] = ClipEdit{};
  // A leading space makes the key foreign. If parsing trimmed it, the map below would hold two
  // clips and not one.
  doc.edits[std::string(kClipB).insert(0, " ")] = ClipEdit{};

  const auto byClip = doc.editsByClip();
  ASSERT_EQ(byClip.size(), 1u);
  EXPECT_EQ(byClip.at(*ClipID::parse(kClipA)).taglineIndex, 8);  // the canonical key wins

  // With the canonical key gone, the lower-case spelling is no longer shadowed, so its 7 shows up
  // in place of 8.
  doc.edits.erase(kClipA);
  EXPECT_EQ(doc.editsByClip().at(*ClipID::parse(kClipA)).taglineIndex, 7);
}

}  // namespace
}  // namespace kelvara
