/*
 * Pins the JSON contract with the cloud service in both directions, plus the error text shown to
 * users. The request tests build request values, turn them into ordered JSON and compare either
 * the key list or the exact encoded text, so a renamed, dropped or reordered key fails. The
 * response tests feed literal bodies to the decoders and check what gets through unchanged, what
 * marks a single clip as degraded and what makes the whole call throw. The tests share no state
 * and can run in any order; the small helpers only collect keys, capture failures or assemble
 * bodies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "MLEngine/Cloud/CurateWireFormat.h"
#include "MLEngine/Cloud/EnhancementWireFormat.h"
#include "MLEngine/Cloud/LLMServiceError.h"
#include "MLEngine/Cloud/LLMWireLanguage.h"

namespace kelvara {
namespace {

using platform::Json;

// Keys are gathered in iteration order and not sorted, because the callers compare the sequence as
// well as the names.
std::vector<std::string> keysOf(const wire::OrderedJson& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The message of whatever a decode step throws ("" when it does not throw).
template <class F>
std::string failureOf(F decode) {
  // Handlers are tried from top to bottom, so the service error comes first to get its own prefix
  // and its user-facing text. An exception outside both handlers escapes to the test framework and
  // fails the test there.
  try {
    decode();
  } catch (const LLMServiceError& e) {
    return "LLMServiceError: " + e.localizedDescription();
  } catch (const std::exception& e) {
    // The fixed prefix keeps the result non-empty even if the exception carries no text, so
    // comparing with the empty string reliably tells a throw from a normal return.
    return std::string("error: ") + e.what();
  }
  return "";
}

// Plain Chinese maps to the bare language code, while traditional Chinese needs the script suffix;
// the two must stay distinct on the wire.
TEST(LLMWireLanguage, CodesOfTheWire) {
  EXPECT_EQ(wireLanguageCode(ContentLanguage::english), "en");
  EXPECT_EQ(wireLanguageCode(ContentLanguage::chinese), "zh");
  EXPECT_EQ(wireLanguageCode(ContentLanguage::traditionalChinese), "zh-Hant");
  EXPECT_EQ(wireLanguageCode(ContentLanguage::japanese), "ja");
  EXPECT_EQ(wireLanguageCode(ContentLanguage::korean), "ko");
}

TEST(CurateRequests, CarryEveryKeyInOrderEvenWhenEmpty) {
  ScanRequest scan({CurateSegment{0, 1.5, "hi"}}, ContentLanguage::chinese, 3000, 90);
  EXPECT_EQ(keysOf(scan.toJson()), (std::vector<std::string>{"segments", "language", "video_duration_seconds", "max_clip_duration"}));
  EXPECT_EQ(keysOf(scan.toJson()["segments"][0]), (std::vector<std::string>{"start", "end", "text"}));
  EXPECT_EQ(scan.toJson()["language"], "zh");
  // The trim request is built with no clips, which shows that the language is written even when
  // there is nothing to trim.
  EXPECT_EQ(TrimRequest({}, ContentLanguage::traditionalChinese, 90).toJson()["language"], "zh-Hant");

  // Comparing the encoded text pins more than the keys: there is no whitespace, and an empty list
  // is written as [] instead of being left out or sent as null.
  EXPECT_EQ(wire::encode(ReduceRequest{{}, 3}.toJson()), R"({"candidates":[],"keep_count":3})");
  EXPECT_EQ(wire::encode(RankRequest{}.toJson()), R"({"candidates":[]})");
  TrimInputClip clip{"c1", {4, 6}, {}, "t"};
  // The segment range pair 4 and 6 becomes a nested object with start and end keys, not a
  // two-element array.
  EXPECT_EQ(wire::encode(clip.toJson()), R"({"clip_id":"c1","envelope_seg_range":{"start":4,"end":6},"segments":[],"topic_tag":"t"})");
  RankSummary summary{"c1", "t", 4, "medium", {}, "1:05-2:10"};
  EXPECT_EQ(keysOf(summary.toJson()),
            (std::vector<std::string>{"clip_id", "topic_tag", "quality_score", "integrity_risk", "defects", "time_range"}));
  // An empty defect list must stay an array, so the receiver sees the same type whether or not a
  // clip has defects.
  EXPECT_EQ(summary.toJson()["defects"], wire::OrderedJson::array());
}

// JSON has no notation for NaN or infinity. The request has to fail before anything is sent, not
// carry a substitute such as null.
TEST(CurateRequests, NonFiniteNumbersAreRefused) {
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    ScanRequest scan({CurateSegment{bad, 1, "x"}}, ContentLanguage::english, 10, 90);
    EXPECT_THROW(wire::encode(scan.toJson()), platform::JsonError);
  }
}

TEST(EnhancementRequests, CarryTheWireLanguage) {
  LLMHookInput hook("c", "slice", {LLMSegment{1, 2, "t"}}, ContentLanguage::chinese);
  // Whole-number times are still written with a decimal part, so 1 becomes 1.0. The segment keys
  // here are start_seconds and end_seconds, unlike the start and end used by the scan request, so
  // the two segment forms are not interchangeable.
  EXPECT_EQ(wire::encode(HooksRequest{{hook}}.toJson()),
            R"({"candidates":[{"clip_id":"c","transcript_slice":"slice","segments":[{"start_seconds":1.0,"end_seconds":2.0,"text":"t"}],"language":"zh"}]})");
  LLMRestorePunctInput punct("c", "raw text", ContentLanguage::traditionalChinese);
  EXPECT_EQ(wire::encode(RestorePunctRequest{{punct}}.toJson()), R"({"candidates":[{"clip_id":"c","text":"raw text","language":"zh-Hant"}]})");
}

TEST(CurateDecoding, ScanAndRankResponses) {
  // The unknown keys "extra" and "more" are tolerated, which lets the service add fields without
  // breaking the decoder. A strength of 3.0 is accepted as the integer 3, whereas a fractional 1.5
  // is refused in the malformed cases.
  const auto envelopes = decodeScanResponse(
      R"({"envelopes":[{"start_seg":0,"end_seg":2,"topic_tag":"a","summary":"s","strength":7,"extra":1},
                       {"start_seg":99,"end_seg":-1,"topic_tag":"b","summary":"","strength":3.0}],"more":{}})");
  // The size check is an ASSERT because the lines after it index into the vector and would read
  // out of bounds if it were shorter.
  ASSERT_EQ(envelopes.size(), 2u);
  EXPECT_EQ(envelopes[0], (ScanEnvelope{0, 2, "a", "s", 7}));
  EXPECT_EQ(envelopes[1], (ScanEnvelope{99, -1, "b", "", 3})) << "positions are not checked or clamped here";
  // An empty list is a valid answer, distinct from a missing or null one, which throws.
  EXPECT_TRUE(decodeScanResponse(R"({"envelopes":[]})").empty());

  // Unknown and repeated ids pass through in the service's order.
  EXPECT_EQ(decodeReduceResponse(R"({"kept":[{"clip_id":"z","rank":1},{"clip_id":"a","rank":0},{"clip_id":"z","rank":2}]})"),
            (std::vector<RankedClipId>{{"z", 1}, {"a", 0}, {"z", 2}}));
  // Rank answers decode to the same element type as reduce answers but are read from the "ranked"
  // key instead of "kept".
  EXPECT_EQ(decodeRankResponse(R"({"ranked":[{"clip_id":"never-sent","rank":0}]})"), (std::vector<RankedClipId>{{"never-sent", 0}}));
}

TEST(CurateDecoding, MalformedBodiesFailWhole) {
  // The cases cover truncated text, a wrong top-level type, a missing or mistyped list, mistyped
  // or missing members and text after the closing brace. 9223372036854775808 is one above the
  // largest signed 64-bit value, so it must be refused and not wrap to a negative position. The
  // body with the \xff byte is an ordinary literal because a raw string would not interpret the
  // escape; that byte can never occur in valid UTF-8.
  const char* scanCases[] = {
      "",
      "{",
      R"({"envelopes":[{"start_seg":0,"end_seg)",
      "[]",
      "{}",
      R"({"envelopes":null})",
      R"({"envelopes":{}})",
      R"({"envelopes":[{"start_seg":0.5,"end_seg":1,"topic_tag":"a","summary":"s","strength":1}]})",
      R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":"a","summary":"s","strength":1.5}]})",
      R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":"a","summary":"s","strength":"7"}]})",
      R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":"a","summary":"s","strength":null}]})",
      R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":"a","summary":"s"}]})",
      R"({"envelopes":[{"start_seg":9223372036854775808,"end_seg":1,"topic_tag":"a","summary":"s","strength":1}]})",
      R"({"envelopes":[{"start_seg":0,"end_seg":1,"topic_tag":5,"summary":"s","strength":1}]})",
      R"({"envelopes":[7]})",
      "{\"envelopes\":[{\"start_seg\":0,\"end_seg\":1,\"topic_tag\":\"\xff\",\"summary\":\"s\",\"strength\":1}]}",
      R"({"envelopes":[]} trailing)",
  };
  for (const char* body : scanCases) {
    // Only the fact of a failure is checked, not its type, since these bodies break at different
    // stages. The body is streamed so a failing case can be identified.
    EXPECT_NE(failureOf([&] { decodeScanResponse(body); }), "") << body;
  }
  // The first body is a well-formed rank answer, which the reduce decoder must not mistake for an
  // empty result. The others have a missing rank, a fractional rank and a null id.
  for (const char* body : {R"({"ranked":[]})", R"({"kept":[{"clip_id":"a"}]})", R"({"kept":[{"clip_id":"a","rank":1.25}]})",
                           R"({"kept":[{"clip_id":null,"rank":1}]})"}) {
    EXPECT_NE(failureOf([&] { decodeReduceResponse(body); }), "") << body;
  }
}

// Builds a one-clip answer. The risk is inserted between quotes, while the score is inserted bare
// and so must already be a valid JSON number, such as "150" or "-3".
std::string trimBody(const std::string& risk, const std::string& score = "4") {
  return R"({"clips":[{"clip_id":"c1","envelope_seg_range":{"start":3,"end":5},"anchors":{"start_anchor":"so here","end_anchor":"the end"},"quality_score":)" +
         score + R"(,"integrity_risk":")" + risk + R"(","defects":["severed_payoff","made_up"],"topic_tag":"t"}]})";
}

TEST(CurateDecoding, TrimMapsRisksExactly) {
  const auto clips = decodeTrimResponse(trimBody("medium", "150"));
  ASSERT_EQ(clips.size(), 1u);
  // The nested range and anchors are flattened into the clip: start 3 and end 5 become its second
  // and third members. The score 150 is kept as sent, and the invented defect name "made_up"
  // passes through; unlike the risk, defects are not matched against a fixed set.
  EXPECT_EQ(clips[0], (CurateClip{"c1", 3, 5, "so here", "the end", 150, IntegrityRisk::medium, {"severed_payoff", "made_up"}, "t"}));
  EXPECT_EQ(decodeTrimResponse(trimBody("high", "-3"))[0].qualityScore, -3);

  // Risk names match by exact spelling, so a different letter case counts as unknown and is not
  // folded to the nearest value.
  for (const char* risk : {"Medium", "", "LOW", "none"}) {
    // A try block is used instead of a throw assertion because both the kind and the message are
    // inspected. Reaching the line after the decode means nothing was thrown, which is recorded as
    // a failure.
    try {
      decodeTrimResponse(trimBody(risk));
      ADD_FAILURE() << risk;
    } catch (const LLMServiceError& e) {
      EXPECT_EQ(e.kind(), LLMServiceError::Kind::decodingError);
      EXPECT_EQ(e.message(), std::string("select: unknown integrity_risk '") + risk + "'");
    }
  }
  // One unknown risk fails the whole call, even after good clips.
  const std::string two = R"({"clips":[{"clip_id":"a","envelope_seg_range":{"start":0,"end":0},"anchors":{"start_anchor":"x","end_anchor":"y"},"quality_score":1,"integrity_risk":"low","defects":[],"topic_tag":"t"},{"clip_id":"b","envelope_seg_range":{"start":0,"end":0},"anchors":{"start_anchor":"x","end_anchor":"y"},"quality_score":1,"integrity_risk":"Low","defects":[],"topic_tag":"t"}]})";
  // Clip "a" is valid; the only fault in clip "b" is the capital letter in "Low". No partial list
  // is returned.
  EXPECT_NE(failureOf([&] { decodeTrimResponse(two); }), "");
  // The bodies lack, in turn, most of the clip's members, the range end and the end anchor; the
  // last has a number in the defect list.
  for (const std::string& body : {std::string(R"({"clips":[{"clip_id":"a"}]})"),
                                  std::string(R"({"clips":[{"clip_id":"a","envelope_seg_range":{"start":0},"anchors":{"start_anchor":"x","end_anchor":"y"},"quality_score":1,"integrity_risk":"low","defects":[],"topic_tag":"t"}]})"),
                                  std::string(R"({"clips":[{"clip_id":"a","envelope_seg_range":{"start":0,"end":1},"anchors":{"start_anchor":"x"},"quality_score":1,"integrity_risk":"low","defects":[],"topic_tag":"t"}]})"),
                                  std::string(R"({"clips":[{"clip_id":"a","envelope_seg_range":{"start":0,"end":1},"anchors":{"start_anchor":"x","end_anchor":"y"},"quality_score":1,"integrity_risk":"low","defects":[1],"topic_tag":"t"}]})")}) {
    EXPECT_NE(failureOf([&] { decodeTrimResponse(body); }), "") << body;
  }
}

TEST(EnhancementDecoding, HookResultsPerClip) {
  // Each entry shows a different outcome: only the exact status "ok" counts as success, and any
  // other spelling degrades that clip while its neighbours decode normally.
  const auto results = decodeHooksResponse(R"({"results":[
      {"status":"ok","clip_id":"a","hooks":[{"text":"one"},{"text":"two"}]},
      {"status":"ok","clip_id":"b","cold_open":{"quote_text":"q","start_seconds":10.5,"end_seconds":14}},
      {"status":"error","clip_id":"c","reason":"timeout","hooks":[{"text":"ignored"}],"cold_open":{"quote_text":"q","start_seconds":1,"end_seconds":4}},
      {"status":"OK","clip_id":"d"},
      {"status":"ok","clip_id":"e","hooks":null,"reason":"ignored with ok"},
      {"status":"ok","clip_id":"a","hooks":[]}]})");
  ASSERT_EQ(results.size(), 6u);
  // The wire carries only the text of a hook, so the second member of each tagline is false after
  // decoding.
  EXPECT_EQ(results[0].hooks, (std::vector<Tagline>{{"one", false}, {"two", false}}));
  EXPECT_FALSE(results[0].coldOpen);
  EXPECT_FALSE(results[0].isDegraded());
  // Clip "b" sends no hooks key, which gives an empty list and not a degraded result. A missing
  // cold open is likewise allowed, as clip "a" shows.
  EXPECT_TRUE(results[1].hooks.empty());
  EXPECT_EQ(results[1].coldOpen, (ColdOpen{"q", 10.5, 14}));
  EXPECT_EQ(results[2], LLMHookResult::degraded("c", "timeout"));
  // This entry gives no reason, so the fallback reason "degraded" is used.
  EXPECT_EQ(results[3], LLMHookResult::degraded("d", "degraded")) << "status compares case-sensitively";
  // Null hooks are treated like missing ones, and a reason sent along with "ok" does not degrade
  // the clip.
  EXPECT_FALSE(results[4].isDegraded());
  EXPECT_EQ(results[5].clipId, "a") << "duplicates pass through";
  EXPECT_TRUE(decodeHooksResponse(R"({"results":[]})").empty());

  // A badly shaped entry throws for the whole body instead of degrading one clip. Members are
  // type-checked even where their value would be ignored: hooks given as a string fail although
  // the status is not "ok", and a numeric reason fails although the status is "ok".
  for (const char* body : {R"({})", R"({"results":[{"status":"ok"}]})",
                           R"({"results":[{"status":"ok","clip_id":"a","cold_open":{"quote_text":"q","start_seconds":1}}]})",
                           R"({"results":[{"status":"ok","clip_id":"a","hooks":[{"txt":"x"}]}]})",
                           R"({"results":[{"status":"bad","clip_id":"a","hooks":"x"}]})",
                           R"({"results":[{"status":"ok","clip_id":"a","reason":5}]})"}) {
    EXPECT_NE(failureOf([&] { decodeHooksResponse(body); }), "") << body;
  }
}

TEST(EnhancementDecoding, PunctuationResultsPerClip) {
  // Lines are required for success here, unlike hooks: missing or null lines degrade the clip,
  // while an empty list is a successful answer with nothing in it.
  const auto batch = decodeRestorePunctResponse(R"({"request_id":"req-1","results":[
      {"status":"ok","clip_id":"a","lines":[{"source":"so we went","display_text":"So we went."}]},
      {"status":"ok","clip_id":"b","lines":[]},
      {"status":"ok","clip_id":"c"},
      {"status":"ok","clip_id":"d","lines":null},
      {"status":"failed","clip_id":"e","reason":"content_filtered","lines":[{"source":"x","display_text":"X."}]},
      {"status":"Ok","clip_id":"f","lines":[]}]})");
  EXPECT_EQ(batch.requestId, "req-1");
  ASSERT_EQ(batch.results.size(), 6u);
  EXPECT_EQ(batch.results[0].lines, (std::vector<LLMCaptionLine>{{"so we went", "So we went."}}));
  // The lines member can be absent, so comparing it with an explicit empty vector demands that it
  // is present and empty. Clip "e" below must have none at all.
  EXPECT_EQ(batch.results[1].lines, std::vector<LLMCaptionLine>{});
  EXPECT_FALSE(batch.results[1].isDegraded());
  EXPECT_EQ(batch.results[2].degradedReason, "degraded");
  EXPECT_EQ(batch.results[3].degradedReason, "degraded");
  EXPECT_EQ(batch.results[4].degradedReason, "content_filtered");
  // Lines sent with a failed status are dropped, so callers cannot pick up text from a degraded
  // clip.
  EXPECT_FALSE(batch.results[4].lines);
  EXPECT_EQ(batch.results[5].degradedReason, "degraded");

  EXPECT_EQ(decodeRestorePunctResponse(R"({"request_id":"r","results":[]})"), (LLMRestorePunctBatch{"r", {}}));
  // The request id is mandatory even when there are no results; a missing or null one fails the
  // call, as does a line without its display text.
  for (const char* body : {R"({"results":[]})", R"({"request_id":null,"results":[]})", R"({"request_id":"r"})",
                           R"({"request_id":"r","results":[{"status":"ok","clip_id":"a","lines":[{"source":"x"}]}]})"}) {
    EXPECT_NE(failureOf([&] { decodeRestorePunctResponse(body); }), "") << body;
  }
}

// Answers nested 10,000 arrays deep (20 KB) where each decoder reads a member as JSON: refused
// as a body that does not decode, never a stack overflow.
TEST(WireDecoding, DeeplyNestedAnswersAreDecodingErrors) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  // The decoders return different types, so each is wrapped in a lambda that discards its result,
  // giving one signature the loop can call.
  struct Case {
    const char* name;
    std::function<void(const std::string&)> decode;
    std::string body;
  } cases[] = {
      {"scan", [](const std::string& b) { decodeScanResponse(b); }, R"({"envelopes":)" + deep + "}"},
      {"reduce", [](const std::string& b) { decodeReduceResponse(b); }, R"({"kept":)" + deep + "}"},
      {"rank", [](const std::string& b) { decodeRankResponse(b); }, R"({"ranked":[{"clip_id":)" + deep + "}]}"},
      {"trim", [](const std::string& b) { decodeTrimResponse(b); }, R"({"clips":[{"clip_id":"c","envelope_seg_range":)" + deep + "}]}"},
      {"hooks", [](const std::string& b) { decodeHooksResponse(b); }, R"({"results":[{"status":"ok","clip_id":"a","hooks":)" + deep + "}]}"},
      {"punctuation", [](const std::string& b) { decodeRestorePunctResponse(b); },
       R"({"request_id":"r","results":[{"status":"ok","clip_id":"a","lines":)" + deep + "}]}"},
  };
  for (const auto& c : cases) {
    // The exact exception type is required here, which is stricter than the non-empty message
    // check used for other malformed bodies. The short name is streamed to avoid printing the huge
    // body.
    EXPECT_THROW(c.decode(c.body), platform::JsonError) << c.name;
  }
}

TEST(LLMServiceErrorText, UserTexts) {
  // The first three texts include details passed by the caller; the session, credit and rate limit
  // texts below are fixed.
  EXPECT_EQ(LLMServiceError::httpError(500, "oops").localizedDescription(), "Cloud service HTTP 500: oops");
  EXPECT_EQ(LLMServiceError::decodingError("quote: x").localizedDescription(), "Cloud service response could not be decoded: quote: x");
  EXPECT_EQ(LLMServiceError::network("lost").localizedDescription(), "Cloud service network error: lost");
  EXPECT_EQ(LLMServiceError::invalidResponse().localizedDescription(), "Cloud service returned a non-HTTP response");
  EXPECT_EQ(LLMServiceError::timeout().localizedDescription(), "Cloud service request timed out");
  EXPECT_EQ(LLMServiceError::sessionInvalid().localizedDescription(), "Your account session is no longer valid. Please sign in again.");
  EXPECT_EQ(LLMServiceError::noCredits().localizedDescription(), "You're out of credits. Top up to keep generating clips.");
  EXPECT_EQ(LLMServiceError::rateLimited().localizedDescription(), "Too many cloud requests today. Please try again tomorrow.");
  const std::string unavailable = "The AI service is temporarily unavailable. Please try again in a moment.";
  // The code string selects the text. The gateway and timeout cases share one message although
  // their flag and status differ.
  EXPECT_EQ(LLMServiceError::cloudFailed("content_filtered", true, 400).localizedDescription(),
            "Part of this video's transcript was flagged by the content filter. Try a different section or video.");
  EXPECT_EQ(LLMServiceError::cloudFailed("gateway_error", false, 503).localizedDescription(), unavailable);
  EXPECT_EQ(LLMServiceError::cloudFailed("timeout", true, 504).localizedDescription(), unavailable);
  // Codes are compared case-sensitively, so "Timeout" gets the generic text instead of the
  // temporarily unavailable one.
  for (const char* other : {"Timeout", "x", "", "stand_in_bad_request"}) {
    EXPECT_EQ(LLMServiceError::cloudFailed(other, true, 500).localizedDescription(),
              "The AI service returned an unexpected response. Please try again.");
  }
  // The standard exception text matches the localized one, so a handler that only knows
  // std::exception still reports readable wording. The comparison is by content, not by pointer.
  EXPECT_STREQ(LLMServiceError::timeout().what(), "Cloud service request timed out");
}

}  // namespace
}  // namespace kelvara
