#include "MLEngine/Cloud/EnhancementWireFormat.h"

#include "MLEngine/Cloud/LLMWireLanguage.h"

namespace kelvara {
namespace {

namespace json = platform::json;
using platform::Json;
using wire::OrderedJson;

using wire::arrayOf;
using wire::mapArray;

}  // namespace

OrderedJson LLMSegment::toJson() const {
  return OrderedJson{{"start_seconds", startSeconds}, {"end_seconds", endSeconds}, {"text", text}};
}

LLMHookInput::LLMHookInput(std::string clipId_, std::string transcriptSlice_, std::vector<LLMSegment> segments_,
                           ContentLanguage language_)
    : clipId(std::move(clipId_)),
      transcriptSlice(std::move(transcriptSlice_)),
      segments(std::move(segments_)),
      language(wireLanguageCode(language_)) {}

OrderedJson LLMHookInput::toJson() const {
  return OrderedJson{{"clip_id", clipId}, {"transcript_slice", transcriptSlice}, {"segments", arrayOf(segments)}, {"language", language}};
}

OrderedJson HooksRequest::toJson() const { return OrderedJson{{"candidates", arrayOf(candidates)}}; }

LLMRestorePunctInput::LLMRestorePunctInput(std::string clipId_, std::string text_, ContentLanguage language_)
    : clipId(std::move(clipId_)), text(std::move(text_)), language(wireLanguageCode(language_)) {}

OrderedJson LLMRestorePunctInput::toJson() const {
  return OrderedJson{{"clip_id", clipId}, {"text", text}, {"language", language}};
}

OrderedJson RestorePunctRequest::toJson() const { return OrderedJson{{"candidates", arrayOf(candidates)}}; }

LLMHookResult LLMHookResult::degraded(std::string clipId, std::string reason) {
  LLMHookResult r;
  r.clipId = std::move(clipId);
  r.degradedReason = std::move(reason);
  return r;
}

RawHookResult RawHookResult::fromJson(const Json& j) {
  RawHookResult r;
  r.status = json::require<std::string>(j, "status");
  r.clipId = json::require<std::string>(j, "clip_id");
  if (auto hooks = json::optional<Json>(j, "hooks")) {
    r.hooks = mapArray<std::string>(*hooks, "hooks", [](const Json& item) { return json::require<std::string>(item, "text"); });
  }
  if (auto cold = json::optional<Json>(j, "cold_open")) {
    json::requireObject(*cold, "cold_open");
    try {
      r.coldOpen = RawColdOpen{json::require<std::string>(*cold, "quote_text"), json::require<double>(*cold, "start_seconds"),
                               json::require<double>(*cold, "end_seconds")};
    } catch (const platform::JsonError& e) {
      throw platform::JsonError(std::string("cold_open.") + e.what());
    }
  }
  r.reason = json::optional<std::string>(j, "reason");
  return r;
}

LLMHookResult RawHookResult::toHookResult() const {
  if (status != "ok") return LLMHookResult::degraded(clipId, reason.value_or("degraded"));
  LLMHookResult r;
  r.clipId = clipId;
  if (hooks) {
    for (const auto& text : *hooks) r.hooks.push_back(Tagline{text, false});
  }
  if (coldOpen) r.coldOpen = ColdOpen{coldOpen->quoteText, coldOpen->startSeconds, coldOpen->endSeconds};
  return r;
}

std::vector<LLMHookResult> decodeHooksResponse(std::string_view body) {
  const auto raws =
      wire::decodeResponseArray<RawHookResult>(body, "results", [](const Json& item) { return RawHookResult::fromJson(item); });
  std::vector<LLMHookResult> out;
  out.reserve(raws.size());
  for (const auto& raw : raws) out.push_back(raw.toHookResult());
  return out;
}

LLMRestorePunctBatch decodeRestorePunctResponse(std::string_view body) {
  const Json root = wire::decodeBody(body);
  json::requireObject(root, "response");
  LLMRestorePunctBatch batch;
  batch.results = mapArray<LLMRestorePunctResult>(json::require<Json>(root, "results"), "results", [](const Json& item) {
    const auto status = json::require<std::string>(item, "status");
    const auto clipId = json::require<std::string>(item, "clip_id");
    std::optional<std::vector<LLMCaptionLine>> lines;
    if (auto raw = json::optional<Json>(item, "lines")) {
      lines = mapArray<LLMCaptionLine>(*raw, "lines", [](const Json& line) {
        return LLMCaptionLine{json::require<std::string>(line, "source"), json::require<std::string>(line, "display_text")};
      });
    }
    const auto reason = json::optional<std::string>(item, "reason");
    LLMRestorePunctResult r;
    r.clipId = clipId;
    if (status == "ok" && lines) {
      r.lines = std::move(lines);
    } else {
      r.degradedReason = reason.value_or("degraded");
    }
    return r;
  });
  batch.requestId = json::require<std::string>(root, "request_id");
  return batch;
}

}  // namespace kelvara
