// Commands that call the cloud language-model service through the application's own client.
//
// Each model command reads a request body in the service's wire form (exactly what the client
// sends, so a logged request can be replayed; "-" reads stdin), calls the client and prints the
// results as JSON with the result records' property names, plus "creditBalance" when the
// service reported one. The base URL is the application's (KELVARA_CLOUD_BASE_URL overrides
// it); the session is the application's stored one, or the one kept under
// --keychain-service NAME. Errors print their user text on stderr and exit 1.
//
//   cloud scan <file.json> [--run ID]            cloud reduce <file.json> [--run ID]
//   cloud trim <file.json> [--run ID]            cloud rank <file.json> [--run ID]
//   cloud generate-hooks <file.json> [--run ID]  cloud restore-punctuation <file.json> [--run ID]
//   cloud quote <seconds>                        cloud release-job <id>

#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "MLEngine/Cloud/LLMWireLanguage.h"
#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

namespace json = platform::json;
using platform::Json;

const std::vector<std::string> kValueOptions{"--run", "--keychain-service"};

// The configured client, with a callback that remembers the last reported balance.
struct Session {
  std::shared_ptr<DeviceRegistration> registration;
  std::unique_ptr<LLMServiceClient> client;
  std::mutex mutex;
  std::optional<std::int64_t> balance;

  explicit Session(const Args& args) {
    const auto service = option(args, "--keychain-service");
    registration = service ? std::make_shared<DeviceRegistration>(*service) : std::make_shared<DeviceRegistration>();
    client = std::make_unique<LLMServiceClient>(cloud::serviceBaseURL(), registration);
    if (!client->isConfigured()) {
      throw std::runtime_error("The cloud service is not configured (set KELVARA_CLOUD_BASE_URL to its https address).");
    }
    client->setOnEntitlementHeaders([this](std::int64_t b) {
      std::lock_guard lock(mutex);
      balance = b;
    });
  }

  void print(Json out) {
    std::lock_guard lock(mutex);
    if (balance) out["creditBalance"] = *balance;
    printJson(json::write(out));
  }
};

std::optional<std::string> runId(const Args& args) { return option(args, "--run"); }

// The single positional argument: a JSON object read from a file, or stdin for "-".
Json readRequest(const Args& args) {
  const Args rest = positionals(args, kValueOptions);
  if (rest.size() != 1) throw UsageError("expected exactly one argument: the request file (or - for stdin)");
  std::string text;
  if (rest[0] == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    try {
      text = platform::files::readFile(rest[0]);
    } catch (const std::exception& e) {
      throw UsageError("cannot read " + rest[0] + ": " + e.what());
    }
  }
  try {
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
  try {
    return read();
  } catch (const platform::JsonError& e) {
    throw UsageError(std::string("the request is not valid: ") + e.what());
  }
}

ContentLanguage languageOf(const Json& j) {
  const auto code = json::require<std::string>(j, "language");
  const auto language = contentLanguageFromWireCode(code);
  if (!language) throw platform::JsonError("language: unknown code \"" + code + "\" (en, zh, zh-Hant, ja, ko)");
  return *language;
}

std::vector<CurateSegment> curateSegments(const Json& array) {
  std::vector<CurateSegment> out;
  for (const auto& s : json::as<std::vector<Json>>(array, "segments")) {
    out.push_back({json::require<double>(s, "start"), json::require<double>(s, "end"), json::require<std::string>(s, "text")});
  }
  return out;
}

Json rankedJson(const std::vector<RankedClipId>& items) {
  Json out = Json::array();
  for (const auto& i : items) out.push_back(Json{{"clipId", i.clipId}, {"rank", i.rank}});
  return out;
}

int scanCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto [segments, language, duration, maxClip] = parseRequest([&] {
    return std::tuple{curateSegments(json::require<Json>(request, "segments")), languageOf(request),
                      json::require<double>(request, "video_duration_seconds"), json::require<double>(request, "max_clip_duration")};
  });
  Session session(args);
  const auto envelopes = session.client->scan(segments, language, duration, maxClip, runId(args));
  Json out = Json::array();
  for (const auto& e : envelopes)
    out.push_back(Json{{"startSeg", e.startSeg}, {"endSeg", e.endSeg}, {"topicTag", e.topicTag}, {"summary", e.summary}, {"strength", e.strength}});
  session.print(Json{{"envelopes", out}});
  return 0;
}

int reduceCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto [candidates, keep] = parseRequest([&] {
    std::vector<ReduceCandidate> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      list.push_back({json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "topic_tag"),
                      json::require<std::string>(c, "summary"), json::require<std::int64_t>(c, "strength"),
                      json::require<std::string>(c, "time_range")});
    }
    return std::pair{list, json::require<std::int64_t>(request, "keep_count")};
  });
  Session session(args);
  session.print(Json{{"kept", rankedJson(session.client->reduce(candidates, keep, runId(args)))}});
  return 0;
}

int trimCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto [clips, language, maxClip] = parseRequest([&] {
    std::vector<TrimInputClip> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "clips")) {
      const Json range = json::require<Json>(c, "envelope_seg_range");
      list.push_back({json::require<std::string>(c, "clip_id"),
                      {json::require<std::int64_t>(range, "start"), json::require<std::int64_t>(range, "end")},
                      curateSegments(json::require<Json>(c, "segments")),
                      json::require<std::string>(c, "topic_tag")});
    }
    return std::tuple{list, languageOf(request), json::require<double>(request, "max_clip_duration")};
  });
  Session session(args);
  Json out = Json::array();
  for (const auto& c : session.client->trim(clips, language, maxClip, runId(args))) {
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

int rankCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto candidates = parseRequest([&] {
    std::vector<RankSummary> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      list.push_back({json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "topic_tag"),
                      json::require<std::int64_t>(c, "quality_score"), json::require<std::string>(c, "integrity_risk"),
                      json::require<std::vector<std::string>>(c, "defects"), json::require<std::string>(c, "time_range")});
    }
    return list;
  });
  Session session(args);
  session.print(Json{{"ranked", rankedJson(session.client->rank(candidates, runId(args)))}});
  return 0;
}

int hooksCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto candidates = parseRequest([&] {
    std::vector<LLMHookInput> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      std::vector<LLMSegment> segments;
      for (const auto& s : json::require<std::vector<Json>>(c, "segments")) {
        segments.push_back({json::require<double>(s, "start_seconds"), json::require<double>(s, "end_seconds"), json::require<std::string>(s, "text")});
      }
      list.emplace_back(json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "transcript_slice"), segments, languageOf(c));
    }
    return list;
  });
  Session session(args);
  Json out = Json::array();
  for (const auto& r : session.client->generateHooks(candidates, runId(args))) {
    Json item{{"clipId", r.clipId}, {"hooks", json::from(r.hooks)}};
    if (r.coldOpen) item["coldOpen"] = r.coldOpen->toJson();
    json::setOptional(item, "degradedReason", r.degradedReason);
    out.push_back(std::move(item));
  }
  session.print(Json{{"results", out}});
  return 0;
}

int punctuationCommand(const Args& args) {
  const Json request = readRequest(args);
  const auto candidates = parseRequest([&] {
    std::vector<LLMRestorePunctInput> list;
    for (const auto& c : json::require<std::vector<Json>>(request, "candidates")) {
      list.emplace_back(json::require<std::string>(c, "clip_id"), json::require<std::string>(c, "text"), languageOf(c));
    }
    return list;
  });
  Session session(args);
  const auto batch = session.client->restorePunctuation(candidates, runId(args));
  Json results = Json::array();
  for (const auto& r : batch.results) {
    Json item{{"clipId", r.clipId}};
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

int quoteCommand(const Args& args) {
  const Args rest = positionals(args, kValueOptions);
  if (rest.size() != 1) throw UsageError("expected exactly one argument: the video duration in seconds");
  const auto parsed = wholeNumber<double>(rest[0]);
  if (!parsed || *parsed < 0) throw UsageError("seconds must be a non-negative number, got \"" + rest[0] + "\"");
  const double seconds = *parsed;
  Session session(args);
  const auto credits = session.client->quote(seconds);
  session.print(Json{{"estCredits", credits}, {"seconds", seconds}});
  return 0;
}

int releaseCommand(const Args& args) {
  const Args rest = positionals(args, kValueOptions);
  if (rest.size() != 1 || rest[0].empty()) throw UsageError("expected exactly one argument: the run's enhancement id");
  Session session(args);
  session.client->releaseJob(rest[0]);  // best effort: failures are only logged
  session.print(Json{{"enhancementId", rest[0]}});
  return 0;
}

KELVARA_TOOL_COMMAND("cloud scan", "<request.json|-> [--run ID] [--keychain-service NAME]", scanCommand);
KELVARA_TOOL_COMMAND("cloud reduce", "<request.json|-> [--run ID] [--keychain-service NAME]", reduceCommand);
KELVARA_TOOL_COMMAND("cloud trim", "<request.json|-> [--run ID] [--keychain-service NAME]", trimCommand);
KELVARA_TOOL_COMMAND("cloud rank", "<request.json|-> [--run ID] [--keychain-service NAME]", rankCommand);
KELVARA_TOOL_COMMAND("cloud generate-hooks", "<request.json|-> [--run ID] [--keychain-service NAME]", hooksCommand);
KELVARA_TOOL_COMMAND("cloud restore-punctuation", "<request.json|-> [--run ID] [--keychain-service NAME]", punctuationCommand);
KELVARA_TOOL_COMMAND("cloud quote", "<seconds> [--keychain-service NAME]", quoteCommand);
KELVARA_TOOL_COMMAND("cloud release-job", "<enhancement-id> [--keychain-service NAME]", releaseCommand);

}  // namespace
}  // namespace kelvara::tool
