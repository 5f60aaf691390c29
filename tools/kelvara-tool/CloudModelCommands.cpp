// Commands that call the cloud language-model service through the application's own client.
//
// Each model command reads a request body in the service's wire form (exactly what the client
// sends, so a logged request can be replayed; "-" reads stdin), calls the client and prints the
// results as JSON with the result records' property names, plus "creditBalance" when the
// service reported one. The base URL is the application's (KELVARA_CLOUD_BASE_URL overrides
// it); the session is the application's stored one, or the one kept under
// --keychain-service NAME.
//
// The service ties scan, reduce, trim and rank to an analysis run: they need --run with the
// run's id (a UUID; the first scan of a run pays for the whole video). Hooks and punctuation
// take one when given; quote never sends one.

#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "MLEngine/Cloud/LLMServiceClient.h"
#include "MLEngine/Cloud/LLMWireLanguage.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

namespace json = platform::json;
using platform::Json;

// The configured client, with a callback that remembers the last reported balance.
struct Session {
  std::shared_ptr<DeviceRegistration> registration;
  std::unique_ptr<LLMServiceClient> client;
  // Guards balance, which the client's callback writes and print reads.
  std::mutex mutex;
  // Stays empty until the service reports a balance; a later report replaces an earlier one, so
  // after several calls the newest is printed.
  std::optional<std::int64_t> balance;

  // The base URL is checked first, so an unconfigured service throws before a device registration
  // or client exists.
  explicit Session(const Invocation& in) {
    const std::string baseURL = configuredBaseURL();
    registration = deviceRegistration(in);
    client = std::make_unique<LLMServiceClient>(baseURL, registration);
    // The callback keeps this pointer, so a Session has to stay where it was built; the mutex
    // member already makes it neither copyable nor movable.
    client->setOnEntitlementHeaders([this](std::int64_t b) {
      std::lock_guard lock(mutex);
      balance = b;
    });
  }

  // Call this after the client call whose balance should be shown. Writing the client call inside
  // the argument is fine: arguments are evaluated before the lock is taken, so the callback can
  // still lock the same mutex. out is taken by value because the balance is added to it.
  void print(Json out) {
    std::lock_guard lock(mutex);
    if (balance) out["creditBalance"] = *balance;
    printJson(out);
  }
};

// Empty when --run was not given. For commands that require it, Command::parse has already refused
// such a command line, so the handlers need no check of their own.
std::optional<std::string> runId(const Invocation& in) { return in.find<std::string>("--run"); }

// The request argument: a JSON object read from a file, or stdin for "-".
Json readRequest(const Invocation& in) {
  const auto& path = in.get<std::string>("request.json");
  std::string text;
  if (path == "-") {
    // Stream buffer iterators read up to end of input and keep whitespace, which the >> operator
    // would drop.
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    try {
      text = platform::files::readFile(path);
    } catch (const std::system_error& e) {
      // A usage message names the file the caller gave and the system's short reason.
      throw UsageError("cannot read the request " + path + ": " + e.code().message());
    }
  }
  try {
    // The object check lets the field readers look up keys directly: a body such as [] is valid
    // JSON but is refused here, under the same message prefix as a syntax error.
    Json j = json::parse(text);
    json::requireObject(j, "request");
    return j;
  } catch (const platform::JsonError& e) {
    throw UsageError(std::string("the request is not valid: ") + e.what());
  }
}

// Reads the request's fields; any JsonError is a usage mistake.
template <class F>
auto parseRequest(F read) -> decltype(read()) {
  // Only JsonError is translated; anything else passes through unchanged. The handlers do all
  // their field reading inside one such call, before they build a Session.
  try {
    return read();
  } catch (const platform::JsonError& e) {
    throw UsageError(std::string("the request is not valid: ") + e.what());
  }
}

// Throws JsonError rather than UsageError because it runs inside parseRequest, which adds the
// common prefix. A code outside the listed five, say "fr", is therefore reported as a request that
// is not valid, with the accepted codes named.
ContentLanguage languageOf(const Json& j) {
  const auto code = json::require<std::string>(j, "language");
  const auto language = contentLanguageFromWireCode(code);
  if (!language) throw platform::JsonError("language: unknown code \"" + code + "\" (en, zh, zh-Hant, ja, ko)");
  return *language;
}

// Used for the segments of scan and trim, whose times are called start and end; hook requests use
// start_seconds and end_seconds and are read separately. Call it inside parseRequest, since a
// missing field throws JsonError.
std::vector<CurateSegment> curateSegments(const Json& array) {
  std::vector<CurateSegment> out;
  for (const auto& s : json::as<std::vector<Json>>(array, "segments")) {
    out.push_back({json::require<double>(s, "start"), json::require<double>(s, "end"), json::require<std::string>(s, "text")});
  }
  return out;
}

// Keeps the order in which the client returned the items and does not sort by rank. Shared by
// reduce and rank, which differ only in the key the list is printed under.
Json rankedJson(const std::vector<RankedClipId>& items) {
  Json out = Json::array();
  for (const auto& i : items) out.push_back(Json{{"clipId", i.clipId}, {"rank", i.rank}});
  return out;
}

int scanCommand(const Invocation& in) {
  const Json request = readRequest(in);
  // The names bind by position, so their order must match the tuple built below; swapping the two
  // doubles would still compile.
  const auto [segments, language, duration, maxClip] = parseRequest([&] {
    // Braces evaluate from left to right, so with several fields missing the error names the first
    // in this order: segments, then language, then the two durations.
    return std::tuple{curateSegments(json::require<Json>(request, "segments")), languageOf(request),
                      json::require<double>(request, "video_duration_seconds"), json::require<double>(request, "max_clip_duration")};
  });
  // Built only after the request has been read, so a malformed body is reported without a
  // configured service or a session being needed.
  Session session(in);
  const auto envelopes = session.client->scan(segments, language, duration, maxClip, runId(in));
  Json out = Json::array();
  for (const auto& e : envelopes)
    out.push_back(Json{{"startSeg", e.startSeg}, {"endSeg", e.endSeg}, {"topicTag", e.topicTag}, {"summary", e.summary}, {"strength", e.strength}});
  session.print(Json{{"envelopes", out}});
  return 0;
}

int reduceCommand(const Invocation& in) {
  const Json request = readRequest(in);
  const auto [candidates, keep] = parseRequest([&] {
    std::vector<ReduceCandidate> list;
    // The key must be present, but an empty array passes: it gives an empty list, which still goes
    // to the client.
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      list.push_back({json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "topic_tag"),
                      json::require<std::string>(c, "summary"), json::require<std::int64_t>(c, "strength"),
                      json::require<std::string>(c, "time_range")});
    }
    return std::pair{list, json::require<std::int64_t>(request, "keep_count")};
  });
  Session session(in);
  // The reduce call finishes before print starts, so a balance reported during it is already
  // stored when the output is completed.
  session.print(Json{{"kept", rankedJson(session.client->reduce(candidates, keep, runId(in)))}});
  return 0;
}

int trimCommand(const Invocation& in) {
  const Json request = readRequest(in);
  const auto [clips, language, maxClip] = parseRequest([&] {
    std::vector<TrimInputClip> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "clips")) {
      // The envelope range is an object of its own with whole-number start and end, unlike the
      // segments' start and end, which are seconds-style doubles read by curateSegments.
      const Json range = json::require<Json>(c, "envelope_seg_range");
      list.push_back({json::require<std::string>(c, "clip_id"),
                      {json::require<std::int64_t>(range, "start"), json::require<std::int64_t>(range, "end")},
                      curateSegments(json::require<Json>(c, "segments")),
                      json::require<std::string>(c, "topic_tag")});
    }
    // One language and one maximum duration apply to the whole request, so they are read from the
    // top level and not from each clip.
    return std::tuple{list, languageOf(request), json::require<double>(request, "max_clip_duration")};
  });
  Session session(in);
  Json out = Json::array();
  // The returned list lives until the loop ends because the range-for binds directly to the call's
  // result.
  for (const auto& c : session.client->trim(clips, language, maxClip, runId(in))) {
    out.push_back(Json{{"clipId", c.clipId},
                       {"envelopeSegStart", c.envelopeSegStart},
                       {"envelopeSegEnd", c.envelopeSegEnd},
                       {"startAnchor", c.startAnchor},
                       {"endAnchor", c.endAnchor},
                       {"qualityScore", c.qualityScore},
                       {"integrityRisk", json::from(c.integrityRisk)},
                       {"defects", c.defects},
                       {"topicTag", c.topicTag}});
  }
  session.print(Json{{"clips", out}});
  return 0;
}

int rankCommand(const Invocation& in) {
  const Json request = readRequest(in);
  // The input keys differ from what cloud trim prints: this reads clip_id and quality_score where
  // trim writes clipId and qualityScore, and it also needs a time_range. Trim's output must be
  // converted before it can serve as a rank request.
  const auto candidates = parseRequest([&] {
    std::vector<RankSummary> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      list.push_back({json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "topic_tag"),
                      json::require<std::int64_t>(c, "quality_score"), json::require<std::string>(c, "integrity_risk"),
                      json::require<std::vector<std::string>>(c, "defects"), json::require<std::string>(c, "time_range")});
    }
    return list;
  });
  Session session(in);
  session.print(Json{{"ranked", rankedJson(session.client->rank(candidates, runId(in)))}});
  return 0;
}

int hooksCommand(const Invocation& in) {
  const Json request = readRequest(in);
  const auto candidates = parseRequest([&] {
    std::vector<LLMHookInput> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      std::vector<LLMSegment> segments;
      for (const auto& s : json::require<std::vector<Json>>(c, "segments")) {
        segments.push_back({json::require<double>(s, "start_seconds"), json::require<double>(s, "end_seconds"), json::require<std::string>(s, "text")});
      }
      // The language is read from each candidate, so one request can mix languages. These are
      // ordinary call arguments, whose evaluation order is not fixed: if several fields are
      // missing, any one of them may be the one named.
      list.emplace_back(json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "transcript_slice"), segments, languageOf(c));
    }
    return list;
  });
  Session session(in);
  Json out = Json::array();
  for (const auto& r : session.client->generateHooks(candidates, runId(in))) {
    Json item{{"clipId", r.clipId}, {"hooks", json::from(r.hooks)}};
    // Without a cold open the key is left out instead of being written as null, so readers of the
    // output must test for its presence.
    if (r.coldOpen) item["coldOpen"] = r.coldOpen->toJson();
    json::setOptional(item, "degradedReason", r.degradedReason);
    out.push_back(std::move(item));
  }
  session.print(Json{{"results", out}});
  return 0;
}

int punctuationCommand(const Invocation& in) {
  const Json request = readRequest(in);
  const auto candidates = parseRequest([&] {
    std::vector<LLMRestorePunctInput> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      // As with hooks, each candidate carries its own language; here the whole text is sent,
      // without segments.
      list.emplace_back(json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "text"), languageOf(c));
    }
    return list;
  });
  Session session(in);
  // Held in a local because both the request id and the results are printed from the one reply.
  const auto batch = session.client->restorePunctuation(candidates, runId(in));
  Json results = Json::array();
  for (const auto& r : batch.results) {
    Json item{{"clipId", r.clipId}};
    // Keeps two outcomes apart: no lines at all leaves the key out, while an empty list of lines
    // prints as [].
    if (r.lines) {
      Json lines = Json::array();
      for (const auto& l : *r.lines) lines.push_back(Json{{"source", l.source}, {"displayText", l.displayText}});
      item["lines"] = lines;
    }
    json::setOptional(item, "degradedReason", r.degradedReason);
    results.push_back(std::move(item));
  }
  session.print(Json{{"requestId", batch.requestId}, {"results", results}});
  return 0;
}

int quoteCommand(const Invocation& in) {
  // The duration comes from the command line, already parsed by the seconds() type, so no request
  // body is read. It is printed back next to the estimate.
  const double seconds = in.get<double>("seconds");
  Session session(in);
  const auto credits = session.client->quote(seconds);
  session.print(Json{{"estCredits", credits}, {"seconds", seconds}});
  return 0;
}

int releaseCommand(const Invocation& in) {
  const auto& run = in.get<std::string>("run-id");
  Session session(in);
  session.client->releaseJob(run);  // best effort: failures are only logged
  // Printed whenever the call returns, so this output and exit status 0 do not prove that the
  // service recorded the release.
  session.print(Json{{"enhancementId", run}});
  return 0;
}

// The parameters of a model command that reads a request: the file, --run (required or not)
// and --keychain-service.
std::vector<Parameter> modelParameters(bool runRequired) {
  // Shared by the six commands that read a body. The name request.json below is also the key
  // readRequest looks up, so both must change together.
  Parameter run = option("--run", uuid(), "ID", runRequired ? "the analysis run the call belongs to"
                                                           : "the analysis run the call belongs to, if any");
  // Left unset, the option shows in brackets in Command::usage and parse accepts its absence.
  if (runRequired) run = std::move(run).required();
  return {argument("request.json", "the request body in the service's wire form; - reads stdin"), std::move(run),
          keychainServiceOption()};
}

KELVARA_TOOL_COMMAND({
    .name = "cloud scan",
    .summary = "Find the candidate moments of a transcript (pays for the run's video on its first scan)",
    .parameters = modelParameters(true),
    .output = R"({"envelopes": [{"startSeg", "endSeg", "topicTag", "summary", "strength"}, …], "creditBalance"})",
    .run = scanCommand,
});
// The number of moments to keep is the body's keep_count; there is no option for it.
KELVARA_TOOL_COMMAND({
    .name = "cloud reduce",
    .summary = "Keep the strongest candidate moments",
    .parameters = modelParameters(true),
    .output = R"({"kept": [{"clipId", "rank"}, …], "creditBalance"})",
    .run = reduceCommand,
});
// The output line is shortened: each clip also carries envelopeSegStart, envelopeSegEnd,
// integrityRisk, defects and topicTag.
KELVARA_TOOL_COMMAND({
    .name = "cloud trim",
    .summary = "Trim candidate clips to their best start and end",
    .parameters = modelParameters(true),
    .output = R"({"clips": [{"clipId", "startAnchor", "endAnchor", "qualityScore", …}, …], "creditBalance"})",
    .run = trimCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud rank",
    .summary = "Rank trimmed clips, best first",
    .parameters = modelParameters(true),
    .output = R"({"ranked": [{"clipId", "rank"}, …], "creditBalance"})",
    .run = rankCommand,
});
// Without --run the client is handed an empty optional and the call still goes ahead.
KELVARA_TOOL_COMMAND({
    .name = "cloud generate-hooks",
    .summary = "Write taglines and a cold open for clips",
    .parameters = modelParameters(false),
    .output = R"({"results": [{"clipId", "hooks", "coldOpen", "degradedReason"}, …], "creditBalance"})",
    .run = hooksCommand,
});
KELVARA_TOOL_COMMAND({
    .name = "cloud restore-punctuation",
    .summary = "Restore the punctuation of clip transcripts as caption lines",
    .parameters = modelParameters(false),
    .output = R"({"requestId", "results": [{"clipId", "lines", "degradedReason"}, …], "creditBalance"})",
    .run = punctuationCommand,
});
// Does not use modelParameters, since it takes neither a body nor a run.
KELVARA_TOOL_COMMAND({
    .name = "cloud quote",
    .summary = "The service's credit estimate for analysing a video of that duration",
    .parameters = {argument("seconds", "the video's duration", seconds()), keychainServiceOption()},
    .output = R"({"estCredits": N, "seconds": S, "creditBalance"})",
    .run = quoteCommand,
});
// The run is a positional argument here, not --run, but it is checked by the same uuid() type.
KELVARA_TOOL_COMMAND({
    .name = "cloud release-job",
    .summary = "Tell the service a run is over (best effort: a failure is only logged)",
    .parameters = {argument("run-id", "the run's id", uuid()), keychainServiceOption()},
    .output = R"({"enhancementId": RUN-ID, "creditBalance"})",
    .run = releaseCommand,
});

}  // namespace
}  // namespace kelvara::tool
