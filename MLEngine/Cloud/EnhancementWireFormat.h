#pragma once
// Request and result records of the enhancement endpoints, "v1/generate-hooks" and
// "v1/restore-punctuation", and the steps that turn a 2xx response body into results.
//
// Both are batch calls answered per clip: a clip whose "status" is not exactly "ok" comes back
// degraded (with the service's "reason", else "degraded") and never fails the call; only a body
// that does not decode fails it. Responses are read strictly (required keys non-null, exact
// types; an optional key may be absent or null, which read the same); unknown keys are ignored.
// Results keep the service's order; duplicate clip ids pass through unchanged. Hook texts,
// quotes, cold-open times and caption lines are returned exactly as sent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MLEngine/Cloud/LLMCaptionLine.h"
#include "MLEngine/Cloud/internal/WireJson.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

// --- Requests ----------------------------------------------------------------------------------

/// One timed segment of a hook request. Seconds of source time.
struct LLMSegment {
  double startSeconds = 0;
  double endSeconds = 0;
  std::string text;

  wire::OrderedJson toJson() const;  ///< {"start_seconds","end_seconds","text"}
};

/// One clip of a hook request.
struct LLMHookInput {
  std::string clipId;
  std::string transcriptSlice;
  std::vector<LLMSegment> segments;
  std::string language;  ///< wire code: "en", "zh", "zh-Hant", "ja" or "ko"

  LLMHookInput(std::string clipId, std::string transcriptSlice, std::vector<LLMSegment> segments, ContentLanguage language);
  wire::OrderedJson toJson() const;  ///< {"clip_id","transcript_slice","segments","language"}
};

/// The body of "v1/generate-hooks".
struct HooksRequest {
  std::vector<LLMHookInput> candidates;
  wire::OrderedJson toJson() const;  ///< {"candidates"}
};

/// One clip of a punctuation request.
struct LLMRestorePunctInput {
  std::string clipId;
  std::string text;
  std::string language;  ///< wire code

  LLMRestorePunctInput(std::string clipId, std::string text, ContentLanguage language);
  wire::OrderedJson toJson() const;  ///< {"clip_id","text","language"}
};

/// The body of "v1/restore-punctuation".
struct RestorePunctRequest {
  std::vector<LLMRestorePunctInput> candidates;
  wire::OrderedJson toJson() const;  ///< {"candidates"}
};

// --- Results -----------------------------------------------------------------------------------

/// Hooks and cold open of one clip; a degraded result has neither.
struct LLMHookResult {
  std::string clipId;
  std::vector<Tagline> hooks;  ///< integrity-check flag false
  std::optional<ColdOpen> coldOpen;
  std::optional<std::string> degradedReason;

  bool isDegraded() const { return degradedReason.has_value(); }
  /// A degraded result for a clip that got no usable answer.
  static LLMHookResult degraded(std::string clipId, std::string reason);
  bool operator==(const LLMHookResult&) const = default;
};

/// Caption lines of one clip; a degraded result has none.
struct LLMRestorePunctResult {
  std::string clipId;
  std::optional<std::vector<LLMCaptionLine>> lines;
  std::optional<std::string> degradedReason;

  bool isDegraded() const { return degradedReason.has_value(); }
  bool operator==(const LLMRestorePunctResult&) const = default;
};

struct LLMRestorePunctBatch {
  std::string requestId;
  std::vector<LLMRestorePunctResult> results;

  bool operator==(const LLMRestorePunctBatch&) const = default;
};

/// One element of a hook response, as decoded.
struct RawHookResult {
  struct RawColdOpen {
    std::string quoteText;
    double startSeconds = 0;
    double endSeconds = 0;
  };

  std::string status;
  std::string clipId;
  std::optional<std::vector<std::string>> hooks;  ///< the items' "text"
  std::optional<RawColdOpen> coldOpen;
  std::optional<std::string> reason;

  static RawHookResult fromJson(const platform::Json& j);  ///< strict; throws platform::JsonError
  /// "ok" (exactly): the hooks as taglines and the cold open; otherwise degraded.
  LLMHookResult toHookResult() const;
};

// --- Decode steps: throw platform::JsonError for a body that does not decode. -------------------

std::vector<LLMHookResult> decodeHooksResponse(std::string_view body);
LLMRestorePunctBatch decodeRestorePunctResponse(std::string_view body);

}  // namespace kelvara
