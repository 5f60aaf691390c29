// The language-model service's endpoints, answered deterministically: every answer is a pure
// function of the request body (so concurrent scans may arrive in any order), except for the
// credit balance, which the first scan of each run is charged against.
//
// Modes (--mode or POST /_control/mode) bend the answers to reach the callers' rarer paths:
//   deterministic (default) | empty-scan | out-of-window | empty-trim | unlocatable-anchors |
//   long-clips | dup-ids | unknown-ids | mixed-risk | defects | degrade | out-of-range-clips |
//   malformed-scan | malformed-reduce | malformed-trim | malformed-rank
// out-of-window: every scan adds an envelope past its window. dup-ids: reduce and rank repeat
// their first id, trim repeats its first clip. out-of-range-clips: trim adds clips whose envelope
// lies outside the transcript (past its end, and before its start). malformed-<endpoint>: that
// endpoint answers 200 with a body the client must refuse (scan: an envelope without
// "strength"; reduce: a fractional rank; trim: the risk "Medium"; rank: truncated JSON).

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cloud-standin/StandinServer.h"
#include "tools/cloud-standin/Validation.h"

namespace kelvara::standin {
namespace {

namespace json = platform::json;
using namespace shape;

// --- Text helpers --------------------------------------------------------------------------------

std::uint64_t fnv1a(std::string_view s) {
  // The hash depends on nothing but the bytes, which keeps the answers repeatable. Strengths,
  // scores, risks, defects, degraded clips and request ids all derive from it, so changing a
  // constant changes them all. The multiplication wraps modulo 2^64, as unsigned arithmetic does.
  std::uint64_t h = 1469598103934665603ull;
  // Reading bytes as unsigned keeps those from 0x80 up from being sign-extended into the upper
  // bits of the hash.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Only these four ASCII characters separate words. The ideographic space of Chinese and Japanese
// text does not, so such text stays one word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Byte ranges of the blank-separated words of a text.
struct Word {
  // Half-open: end is the offset just past the last byte.
  std::size_t begin;
  std::size_t end;
};
// For "  ab c" the result is {2,4} and {5,6}. Blank or empty text gives an empty list.
std::vector<Word> words(std::string_view text) {
  std::vector<Word> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    // Trailing blanks end here; going on would add an empty word.
    if (i >= text.size()) break;
    const std::size_t b = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    out.push_back(Word{b, i});
  }
  return out;
}

// Byte offsets where the UTF-8 characters of a text start (plus its end).
std::vector<std::size_t> characterStarts(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are skipped: "a" followed by a two-byte
  // letter gives 0, 1 and 3. The end offset is always added, so the list is never empty and its
  // size minus one is the number of characters.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
  }
  out.push_back(text.size());
  return out;
}

// Cuts at character boundaries, never inside a UTF-8 sequence. When n is larger than the text, the
// end offset is chosen and the whole text is returned.
std::string firstCharacters(std::string_view text, std::size_t n) {
  const auto starts = characterStarts(text);
  return std::string(text.substr(0, starts[std::min(n, starts.size() - 1)]));
}

std::string lastCharacters(std::string_view text, std::size_t n) {
  const auto starts = characterStarts(text);
  const std::size_t count = starts.size() - 1;
  // Taking the smaller of n and count keeps the unsigned subtraction from wrapping when the text
  // is shorter than n.
  return std::string(text.substr(starts[count - std::min(n, count)]));
}

// Text without blanks between words (Chinese, Japanese) is cut by characters instead.
constexpr std::size_t kCharactersPerWord = 3;

// The first `n` words of a text, copied verbatim (its own spacing kept).
std::string leadingWords(std::string_view text, std::size_t n) {
  const auto w = words(text);
  if (w.empty()) return "";
  // One word may be a whole unspaced sentence, so it is cut to three characters for each word
  // asked for: n = 4 gives at most 12. A long single ASCII word is cut in the same way.
  if (w.size() == 1) return firstCharacters(text.substr(w[0].begin, w[0].end - w[0].begin), n * kCharactersPerWord);
  // n must be at least 1 here, since 0 would wrap the index. The callers pass 4 and 6.
  const auto& last = w[std::min(n, w.size()) - 1];
  return std::string(text.substr(w[0].begin, last.end - w[0].begin));
}

// The mirror of leadingWords: the last n words with their own spacing, or the last n * 3
// characters of a single word. Here too n must be at least 1.
std::string trailingWords(std::string_view text, std::size_t n) {
  const auto w = words(text);
  if (w.empty()) return "";
  if (w.size() == 1) return lastCharacters(text.substr(w[0].begin, w[0].end - w[0].begin), n * kCharactersPerWord);
  const auto& first = w[w.size() - std::min(n, w.size())];
  return std::string(text.substr(first.begin, w.back().end - first.begin));
}

bool hasLetterOrDigit(std::string_view text) {
  for (unsigned char c : text) {
    // Any non-ASCII byte counts as a letter, so Chinese or Japanese text passes without decoding.
    // Text made only of ASCII punctuation and blanks does not.
    if (std::isalnum(c) || c >= 0x80) return true;
  }
  return false;
}

// Both ends are included, so to must be a valid index.
std::string joined(const platform::Json& segments, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i <= to; ++i) {
    if (!out.empty()) out += ' ';
    out += segments[i].at("text").get<std::string>();
  }
  return out;
}

std::string firstWordOf(std::string_view text) {
  const auto w = words(text);
  if (w.empty()) return "";
  // The 16-character limit keeps tags and hooks short when the first word is a whole unspaced
  // sentence.
  return firstCharacters(text.substr(w[0].begin, w[0].end - w[0].begin), 16);
}

// "abc def" → "Abc def." (ASCII letters only change case).
std::string punctuated(std::string run) {
  if (!run.empty() && std::islower(static_cast<unsigned char>(run[0]))) run[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(run[0])));
  return run + ".";
}

std::string hex(std::uint64_t v) {
  // Sixteen digits and the terminating zero.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// One credit per 1200 seconds, rounded, and at least one: 1799 s costs 1, 1800 s gives 1.5 and
// costs 2, and 0 s costs 1.
std::int64_t quoteCredits(double videoDurationSeconds) {
  const double units = std::round(videoDurationSeconds / 1200.0);  // halves away from zero
  // Tested before the cast, because converting an infinity or NaN to an integer is undefined.
  if (!std::isfinite(units) || units < 1) return 1;
  return static_cast<std::int64_t>(units);
}

// --- Request shapes ------------------------------------------------------------------------------

const std::vector<std::string> kLanguages{"en", "zh", "zh-Hant", "ja", "ko"};

// Times are in the same unit as max_clip_duration, as scan and trim compare them directly.
Shape curateSegment() { return object({required("start", number()), required("end", number()), required("text", string())}); }

// The shapes settle only keys, types and fixed choices. Rules about values, such as a positive
// max_clip_duration or a start not after its end, are checked in the handlers.
Shape scanShape() {
  return object({required("segments", arrayOf(curateSegment())), required("language", oneOf(kLanguages)),
                 required("video_duration_seconds", number()), required("max_clip_duration", number())});
}

Shape reduceShape() {
  return object({required("candidates", arrayOf(object({required("clip_id", string()), required("topic_tag", string()),
                                                          required("summary", string()), required("strength", integer()),
                                                          required("time_range", string())}))),
                 required("keep_count", integer())});
}

// envelope_seg_range is only checked and echoed. The clip's own "segments" array is what trim
// indexes, counting from 0.
Shape trimShape() {
  return object({required("clips", arrayOf(object({required("clip_id", string()),
                                                    required("envelope_seg_range", object({required("start", integer()), required("end", integer())})),
                                                    required("segments", arrayOf(curateSegment())),
                                                    required("topic_tag", string())}))),
                 required("language", oneOf(kLanguages)), required("max_clip_duration", number())});
}

// Only clip_id and quality_score affect the order. The tag, risk and defects must be well formed
// but are not weighed.
Shape rankShape() {
  return object({required("candidates", arrayOf(object({required("clip_id", string()), required("topic_tag", string()),
                                                          required("quality_score", integer()),
                                                          required("integrity_risk", oneOf({"low", "medium", "high"})),
                                                          required("defects", arrayOf(string())),
                                                          required("time_range", string())})))});
}

Shape hooksShape() {
  return object({required(
      "candidates",
      arrayOf(object({required("clip_id", string()), required("transcript_slice", string()),
                      required("segments", arrayOf(object({required("start_seconds", number()), required("end_seconds", number()),
                                                           required("text", string())}))),
                      required("language", oneOf(kLanguages))})))});
}

Shape punctuationShape() {
  return object({required("candidates", arrayOf(object({required("clip_id", string()), required("text", string()),
                                                          required("language", oneOf(kLanguages))})))});
}

Shape quoteShape() { return object({required("video_duration_seconds", number())}); }

bool isTimeRange(const std::string& s) {
  // Minutes may have any number of digits and seconds must have two: "0:05-75:30" passes and
  // "1:5-2:00" does not. Whether the range runs forwards is not checked.
  static const std::regex pattern(R"(^[0-9]+:[0-5][0-9]-[0-9]+:[0-5][0-9]$)");
  return std::regex_match(s, pattern);
}

// An empty result means that every range passed, which includes an empty candidate list.
std::optional<StandinResponse> checkTimeRanges(const Json& candidates) {
  for (const auto& cand : candidates) {
    if (!isTimeRange(cand.at("time_range").get<std::string>())) return StandinResponse::badRequest("time_range is not M:SS-M:SS");
  }
  return std::nullopt;
}

// The first `limit` candidates by `score` (highest first, ties by clip_id) as {"clip_id","rank"}
// items. "dup-ids" repeats the first id and "unknown-ids" adds one never sent.
Json rankedIds(const Json& candidates, const char* score, std::size_t limit, const std::string& mode) {
  // Sorts pointers into the request body, so the candidates are neither copied nor reordered.
  std::vector<const Json*> order;
  for (const auto& cand : candidates) order.push_back(&cand);
  // Scores 5, 9, 9 for ids c, b, a with a limit of 2 give a with rank 0 and b with rank 1.
  // Candidates equal in both score and id keep the order of the request.
  std::stable_sort(order.begin(), order.end(), [score](const Json* a, const Json* b) {
    const auto sa = a->at(score).get<std::int64_t>(), sb = b->at(score).get<std::int64_t>();
    if (sa != sb) return sa > sb;
    return a->at("clip_id").get<std::string>() < b->at("clip_id").get<std::string>();
  });
  Json ranked = Json::array();
  for (std::size_t i = 0; i < order.size() && i < limit; ++i) ranked.push_back(Json{{"clip_id", order[i]->at("clip_id")}, {"rank", i}});
  // The extra items come after the limit was applied, so the answer can be longer than limit.
  // Their ranks carry on the count: after two items the repeated one gets rank 2.
  if (mode == "dup-ids" && !ranked.empty()) ranked.push_back(Json{{"clip_id", ranked[0].at("clip_id")}, {"rank", ranked.size()}});
  if (mode == "unknown-ids") ranked.push_back(Json{{"clip_id", "never-sent"}, {"rank", ranked.size()}});
  return ranked;
}

// --- Routes ----------------------------------------------------------------------------------------

enum class RunId { required, optional, forbidden };

class LanguageModelRoutes {
 public:
  explicit LanguageModelRoutes(StandinServer& server) : server_(server) {
    // Forgetting the charged runs means that a run id used before the reset pays again on its next
    // scan.
    server.onReset([this] {
      std::lock_guard lock(mutex_);
      chargedRuns_.clear();
    });
    add("v1/scan", scanShape(), RunId::required, [this](const Ctx& c) { return scan(c); });
    add("v1/reduce", reduceShape(), RunId::required, [this](const Ctx& c) { return reduce(c); });
    add("v1/trim", trimShape(), RunId::required, [this](const Ctx& c) { return trim(c); });
    add("v1/rank", rankShape(), RunId::required, [this](const Ctx& c) { return rank(c); });
    add("v1/generate-hooks", hooksShape(), RunId::optional, [this](const Ctx& c) { return hooks(c); });
    add("v1/restore-punctuation", punctuationShape(), RunId::optional, [this](const Ctx& c) { return punctuation(c); });
    // Charges nothing. It shares quoteCredits with scan, so for the same duration the estimate
    // equals the charge.
    add("v1/quote", quoteShape(), RunId::forbidden, [](const Ctx& c) {
      return StandinResponse::json(200, Json{{"est_credits", quoteCredits(c.body.at("video_duration_seconds").get<double>())}});
    });
    // Leaves chargedRuns_ alone, so a later scan with the same run id is still not charged a
    // second time.
    add("v1/job/release", object({}), RunId::required, [](const Ctx& c) {
      if (c.request.body != "{}") return StandinResponse::badRequest("body must be the two bytes {}");
      return StandinResponse::json(200, Json::object());
    });
  }

 private:
  struct Ctx {
    // The references point to locals of the handler in add(), so an answer must not keep them
    // after returning.
    const StandinRequest& request;
    const StandinSession& session;
    const Json& body;
    std::optional<std::string> runId;
    std::string mode;
  };
  using Answer = std::function<StandinResponse(const Ctx&)>;

  // Wraps an answer in the shared steps: headers, session, run id, body shape, then the answer
  // itself, then the malformed modes and the balance header. Handlers can therefore read the
  // required keys without testing for them.
  void add(const std::string& path, Shape shape, RunId runId, Answer answer) {
    server_.addRoute("POST", path, [this, path, shape = std::move(shape), runId, answer = std::move(answer)](const StandinRequest& r) {
      if (auto bad = server_.checkCommonHeaders(r)) return *bad;
      const auto session = server_.authenticate(r);
      if (!session) return StandinResponse::unauthorized();
      const auto run = r.header("X-Enhancement-Id");
      if (runId == RunId::required && !run) return StandinResponse::badRequest("missing X-Enhancement-Id");
      if (runId == RunId::forbidden && run) return StandinResponse::badRequest(path + " must not carry X-Enhancement-Id");
      // An optional run id is still checked whenever one is sent.
      if (run && !isUuid(*run)) return StandinResponse::badRequest("X-Enhancement-Id is not a UUID");
      auto parsed = StandinServer::parseJsonObject(r);
      if (auto* bad = std::get_if<StandinResponse>(&parsed)) return *bad;
      const Json& body = std::get<Json>(parsed);
      if (auto violation = check(body, shape)) return StandinResponse::badRequest(*violation);
      // Read once, so the answer and the malformed step below agree even if the mode is changed
      // during the request.
      const std::string mode = server_.mode();
      StandinResponse response = answer(Ctx{r, *session, body, run, mode});
      // Dropping the three characters "v1/" turns "v1/scan" into "malformed-scan". Error answers
      // are left as they are.
      if (response.status == 200 && mode == "malformed-" + path.substr(3)) response.body = malformed(path, response.body);
      // Read after the answer has run, so a scan's own charge is already taken off.
      if (!response.rejected) response.headers.emplace_back("X-Credit-Balance", std::to_string(server_.balance(session->email)));
      return response;
    });
  }

  StandinResponse scan(const Ctx& c) {
    const Json& segments = c.body.at("segments");
    const double maxClip = c.body.at("max_clip_duration").get<double>();
    // Written as a negated comparison so that NaN would be refused too, which maxClip <= 0 would
    // let through.
    if (!(maxClip > 0)) return StandinResponse::badRequest("max_clip_duration must be positive");
    for (const auto& s : segments) {
      if (s.at("end").get<double>() < s.at("start").get<double>()) return StandinResponse::badRequest("segment ends before it starts");
    }
    // The first scan of a run pays for the whole video.
    if (c.runId) {
      // Held across the lookup, the spending and the insertion. Otherwise two concurrent scans of
      // a new run could both find it uncharged and both pay.
      std::lock_guard lock(mutex_);
      if (!chargedRuns_.count(*c.runId)) {
        const auto cost = quoteCredits(c.body.at("video_duration_seconds").get<double>());
        // On failure the run is not recorded, so the next scan with this id tries to pay again.
        // The value checks above come first, so a request they refuse costs nothing.
        if (!server_.trySpend(c.session.email, cost)) return StandinResponse::json(402, Json{{"reason", "insufficient_credits"}});
        chargedRuns_.insert(*c.runId);
      }
    }
    Json envelopes = Json::array();
    if (c.mode != "empty-scan") {
      const std::size_t m = segments.size();
      std::size_t i = 0;
      while (i < m) {
        const double start = segments[i].at("start").get<double>();
        // Grows the envelope while the next segment ends within 80% of the clip limit, measured
        // from the first start. With a limit of 60 that is 48: segments ending at 20, 40 and 60
        // give one envelope of the first two, and the third starts another. The first segment is
        // taken whatever its length.
        std::size_t j = i;
        while (j + 1 < m && segments[j + 1].at("end").get<double>() - start <= 0.8 * maxClip) ++j;
        const std::string text = joined(segments, i, j);
        // A group of bare punctuation yields no envelope, but its segments are still passed over.
        if (hasLetterOrDigit(text)) {
          // Both indices are inclusive and count within this request's segments. The strength lies
          // between 1 and 100.
          envelopes.push_back(Json{{"start_seg", i},
                                   {"end_seg", j},
                                   {"topic_tag", "topic-" + firstWordOf(text)},
                                   {"summary", firstCharacters(text, 80)},
                                   {"strength", 1 + fnv1a(text) % 100}});
        }
        // Since j is never below i, each round moves on, and no segment falls into two envelopes.
        i = j + 1;
      }
      if (c.mode == "out-of-window") {
        // The last valid index is m - 1, so this range lies wholly outside, even for a request
        // with no segments.
        envelopes.push_back(Json{{"start_seg", m}, {"end_seg", m + 2}, {"topic_tag", "topic-outside"}, {"summary", "outside"}, {"strength", 50}});
      }
    }
    return StandinResponse::json(200, Json{{"envelopes", envelopes}});
  }

  StandinResponse reduce(const Ctx& c) {
    const Json& candidates = c.body.at("candidates");
    const auto keep = c.body.at("keep_count").get<std::int64_t>();
    // Must come before the cast below, where -1 would turn into a huge limit and keep everything.
    // A keep_count of 0 is allowed.
    if (keep < 0) return StandinResponse::badRequest("keep_count must not be negative");
    if (auto bad = checkTimeRanges(candidates)) return *bad;
    return StandinResponse::json(200, Json{{"kept", rankedIds(candidates, "strength", static_cast<std::size_t>(keep), c.mode)}});
  }

  // Picks for each clip the leading segments that fit the limit, then derives anchors, score and
  // risk from their text. Clips that cannot be served are left out, so the answer may hold fewer
  // than were sent.
  StandinResponse trim(const Ctx& c) {
    const double maxClip = c.body.at("max_clip_duration").get<double>();
    if (!(maxClip > 0)) return StandinResponse::badRequest("max_clip_duration must be positive");
    static const char* const kDefects[] = {"severed_payoff", "incomplete_payoff", "dangling_reference",
                                           "unresolved_demonstrative", "opens_on_connector", "reversed_meaning"};
    static const char* const kRisks[] = {"low", "medium", "high"};
    Json clips = Json::array();
    for (const auto& clip : c.body.at("clips")) {
      const auto& range = clip.at("envelope_seg_range");
      // A bad range refuses the whole request and is tested before any clip is skipped, so even
      // empty-trim reports it.
      if (range.at("start").get<std::int64_t>() > range.at("end").get<std::int64_t>())
        return StandinResponse::badRequest("envelope_seg_range starts after it ends");
      if (range.at("start").get<std::int64_t>() < 0) return StandinResponse::badRequest("envelope_seg_range is negative");
      const Json& segments = clip.at("segments");
      if (c.mode == "empty-trim" || segments.empty()) continue;
      const double start = segments[0].at("start").get<double>();
      // If the first segment alone exceeds the limit, no cut at a segment boundary fits.
      if (segments[0].at("end").get<double>() - start > maxClip && c.mode != "long-clips") continue;
      // Index of the last segment kept, inclusive. The full limit applies here, not the 80% used
      // by scan: with a limit of 30 and segments ending at 10, 25 and 40 from a start of 0, last
      // becomes 1.
      std::size_t last = 0;
      if (c.mode == "long-clips") {
        last = segments.size() - 1;
      } else {
        while (last + 1 < segments.size() && segments[last + 1].at("end").get<double>() - start <= maxClip) ++last;
      }
      const std::string clipId = clip.at("clip_id").get<std::string>();
      const std::string text = joined(segments, 0, last);
      // The id is part of the hash, so clips with the same text can still get different results.
      const std::uint64_t h = fnv1a(clipId + text);
      // Anchors are copied verbatim from the first and last kept segments, so they can be found
      // again in the transcript.
      std::string startAnchor = leadingWords(segments[0].at("text").get<std::string>(), 4);
      std::string endAnchor = trailingWords(segments[last].at("text").get<std::string>(), 4);
      if (c.mode == "unlocatable-anchors") {
        startAnchor = "zqxj vwkp anchor";
        endAnchor = "nowhere in transcript";
      }
      Json defects = Json::array();
      // The divisor must match the number of entries in kDefects, as the 3 below must match
      // kRisks.
      if (c.mode == "defects") defects.push_back(kDefects[h % 6]);
      // With h = 17 the score is 1 + 2 = 3, the risk in mixed-risk mode is entry 2, "high", and
      // the defect in defects mode is entry 5, "reversed_meaning". In the other modes the risk is
      // "low".
      clips.push_back(Json{{"clip_id", clipId},
                           {"envelope_seg_range", range},
                           {"anchors", Json{{"start_anchor", startAnchor}, {"end_anchor", endAnchor}}},
                           {"quality_score", 1 + h % 5},
                           {"integrity_risk", c.mode == "mixed-risk" ? kRisks[h % 3] : "low"},
                           {"defects", defects},
                           {"topic_tag", clip.at("topic_tag")}});
    }
    if (!clips.empty() && c.mode == "dup-ids") clips.push_back(clips[0]);
    // An extra clip is made from the first one, so there must be one to copy.
    if (!clips.empty() && c.mode == "out-of-range-clips") {
      // The first clip's anchors, but envelopes the transcript does not have.
      for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{1000000, 1000002}, {-5, -1}}) {
        Json outside = clips[0];
        // The suffix tells the copies from the original: "c1" gives "c1-past" and "c1-before".
        outside["clip_id"] = outside.at("clip_id").get<std::string>() + (from < 0 ? "-before" : "-past");
        outside["envelope_seg_range"] = Json{{"start", from}, {"end", to}};
        clips.push_back(std::move(outside));
      }
    }
    return StandinResponse::json(200, Json{{"clips", clips}});
  }

  StandinResponse rank(const Ctx& c) {
    const Json& candidates = c.body.at("candidates");
    if (auto bad = checkTimeRanges(candidates)) return *bad;
    // With the number of candidates as the limit, none is dropped.
    return StandinResponse::json(200, Json{{"ranked", rankedIds(candidates, "quality_score", candidates.size(), c.mode)}});
  }

  StandinResponse hooks(const Ctx& c) {
    Json results = Json::array();
    for (const auto& cand : c.body.at("candidates")) {
      const std::string clipId = cand.at("clip_id").get<std::string>();
      // The choice rests on the clip id alone, so a clip that fails here fails again on a retry in
      // this mode. The response stays 200 and only the item reports the error.
      if (c.mode == "degrade" && fnv1a(clipId) % 3 == 0) {
        results.push_back(Json{{"status", "error"}, {"clip_id", clipId}, {"reason", "timeout"}});
        continue;
      }
      const std::string slice = cand.at("transcript_slice").get<std::string>();
      Json hookItems = Json::array();
      const std::string opening = leadingWords(slice, 6);
      // A blank slice gives no opening and no topic, so the result is still "ok" with an empty
      // list of hooks.
      if (!opening.empty()) hookItems.push_back(Json{{"text", opening + "\u2026"}});
      const std::string topic = firstWordOf(slice);
      if (!topic.empty()) hookItems.push_back(Json{{"text", "Why " + topic + "?"}});
      Json result{{"status", "ok"}, {"clip_id", clipId}, {"hooks", hookItems}};
      for (const auto& seg : cand.at("segments")) {
        const double length = seg.at("end_seconds").get<double>() - seg.at("start_seconds").get<double>();
        // The first segment lasting 2 to 9 seconds, both included, is used: lengths of 1, 12 and 5
        // select the third. If none fits, "cold_open" is absent.
        if (length >= 2 && length <= 9) {
          result["cold_open"] = Json{{"quote_text", seg.at("text")}, {"start_seconds", seg.at("start_seconds")}, {"end_seconds", seg.at("end_seconds")}};
          break;
        }
      }
      results.push_back(std::move(result));
    }
    return StandinResponse::json(200, Json{{"results", results}});
  }

  StandinResponse punctuation(const Ctx& c) {
    Json results = Json::array();
    for (const auto& cand : c.body.at("candidates")) {
      const std::string clipId = cand.at("clip_id").get<std::string>();
      if (c.mode == "degrade" && fnv1a(clipId) % 3 == 0) {
        results.push_back(Json{{"status", "error"}, {"clip_id", clipId}, {"reason", "timeout"}});
        continue;
      }
      const std::string text = cand.at("text").get<std::string>();
      const auto w = words(text);
      Json lines = Json::array();
      // One word with at least one non-ASCII byte is taken as text written without blanks. A
      // single ASCII word goes the other way and ends with a plain full stop, and blank text ends
      // up with no lines.
      const bool unspaced = w.size() == 1 && std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
      if (unspaced) {
        // No blanks between words: lines of twelve characters.
        const std::string_view word(text.data() + w[0].begin, w[0].end - w[0].begin);
        const auto starts = characterStarts(word);
        // The last entry of starts is the end offset and begins no line, hence k + 1. Thirty
        // characters give lines of 12, 12 and 6.
        for (std::size_t k = 0; k + 1 < starts.size(); k += 12) {
          const std::size_t end = starts[std::min(k + 12, starts.size() - 1)];
          const std::string run(word.substr(starts[k], end - starts[k]));
          // "source" keeps the text as sent; only "display_text" gains the ideographic full stop.
          lines.push_back(Json{{"source", run}, {"display_text", run + "\u3002"}});
        }
      } else {
        // Six words to a line, so 14 words give 6, 6 and 2. Spacing inside a line is kept, and the
        // blanks between two lines belong to neither.
        for (std::size_t k = 0; k < w.size(); k += 6) {
          const auto& first = w[k];
          const auto& last = w[std::min(k + 6, w.size()) - 1];
          const std::string run = text.substr(first.begin, last.end - first.begin);
          lines.push_back(Json{{"source", run}, {"display_text", punctuated(run)}});
        }
      }
      results.push_back(Json{{"status", "ok"}, {"clip_id", clipId}, {"lines", lines}});
    }
    // The id is a hash of the raw body, so repeating a request gives the same id.
    return StandinResponse::json(200, Json{{"results", results}, {"request_id", "req-" + hex(fnv1a(c.request.body))}});
  }

  // A 2xx body the client must refuse, derived from the well-formed one.
  static std::string malformed(const std::string& path, const std::string& body) {
    Json j = json::parse(body);
    if (path == "v1/scan") {
      // An empty list has no item to spoil, so one is added first. The reduce branch does the
      // same.
      if (j["envelopes"].empty()) j["envelopes"].push_back(Json{{"start_seg", 0}, {"end_seg", 0}, {"topic_tag", "t"}, {"summary", "s"}});
      j["envelopes"][0].erase("strength");
    } else if (path == "v1/reduce") {
      if (j["kept"].empty()) j["kept"].push_back(Json{{"clip_id", "w0-0"}, {"rank", 0}});
      j["kept"][0]["rank"] = 1.5;
    } else if (path == "v1/trim") {
      // The risk names in use are lower case, so the capital letter alone makes the value unknown.
      for (auto& clip : j["clips"]) clip["integrity_risk"] = "Medium";
    } else if (path == "v1/rank") {
      const std::string whole = json::write(j);
      // Returned as text, since a Json value cannot hold truncated JSON. Even the shortest answer
      // loses its closing brace.
      return whole.substr(0, whole.size() / 2);
    }
    return json::write(j);
  }

  StandinServer& server_;
  // Guards chargedRuns_, the only state of this class that changes between requests.
  std::mutex mutex_;
  // Run ids that have already paid. They stay until the server is reset.
  std::set<std::string> chargedRuns_;
};

void install(StandinServer& server) {
  // Lives as long as the process: the routes keep a pointer to it.
  static std::vector<std::unique_ptr<LanguageModelRoutes>> instances;
  // Each object is allocated on its own, so growing the vector does not move it and the this
  // captured by its routes stays valid.
  instances.push_back(std::make_unique<LanguageModelRoutes>(server));
}

}  // namespace

KELVARA_STANDIN_ROUTES("language-model", install);

}  // namespace kelvara::standin
