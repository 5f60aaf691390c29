#pragma once
// Request and result records of the curate endpoints: "v1/scan", "v1/reduce", "v1/trim" and
// "v1/rank", and the steps that turn a 2xx response body into results.
//
// Requests always carry every key (snake_case, in the order declared here), never null.
// Responses are read strictly: every listed key is required and non-null, integers must be
// whole numbers within int64 (3.0 counts as 3, 3.5 fails), unknown keys are ignored. Results
// keep the service's order and values exactly: nothing is sorted, de-duplicated, filtered or
// clamped here, and clip ids are not checked against the request. Positions and ids coming
// from the service are therefore untrusted: users must bounds-check them before indexing.
//
// All records are plain values, safe to pass between threads.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MLEngine/Cloud/internal/WireJson.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara {

// --- Requests ----------------------------------------------------------------------------------

/// One transcript segment of a scan or trim request. Seconds of source time.
struct CurateSegment {
  double start = 0;
  double end = 0;
  std::string text;

  wire::OrderedJson toJson() const;  ///< {"start","end","text"}
};

/// The body of "v1/scan".
struct ScanRequest {
  std::vector<CurateSegment> segments;
  std::string language;  ///< wire code: "en", "zh", "zh-Hant", "ja" or "ko"
  double videoDurationSeconds = 0;
  double maxClipDuration = 0;

  ScanRequest(std::vector<CurateSegment> segments, ContentLanguage language, double videoDurationSeconds,
              double maxClipDuration);
  wire::OrderedJson toJson() const;  ///< {"segments","language","video_duration_seconds","max_clip_duration"}
};

/// One envelope offered to "v1/reduce".
struct ReduceCandidate {
  std::string clipId;
  std::string topicTag;
  std::string summary;
  std::int64_t strength = 0;
  std::string timeRange;  ///< "M:SS-M:SS"

  wire::OrderedJson toJson() const;  ///< {"clip_id","topic_tag","summary","strength","time_range"}
};

/// The body of "v1/reduce".
struct ReduceRequest {
  std::vector<ReduceCandidate> candidates;
  std::int64_t keepCount = 0;

  wire::OrderedJson toJson() const;  ///< {"candidates","keep_count"}
};

/// One envelope to trim.
struct TrimInputClip {
  /// Positions of the envelope's first and last segment in the whole transcript, both included.
  struct SegRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    wire::OrderedJson toJson() const;  ///< {"start","end"}
  };

  std::string clipId;
  SegRange envelopeSegRange;
  std::vector<CurateSegment> segments;
  std::string topicTag;

  wire::OrderedJson toJson() const;  ///< {"clip_id","envelope_seg_range","segments","topic_tag"}
};

/// The body of "v1/trim".
struct TrimRequest {
  std::vector<TrimInputClip> clips;
  std::string language;  ///< wire code
  double maxClipDuration = 0;

  TrimRequest(std::vector<TrimInputClip> clips, ContentLanguage language, double maxClipDuration);
  wire::OrderedJson toJson() const;  ///< {"clips","language","max_clip_duration"}
};

/// One trimmed clip offered to "v1/rank".
struct RankSummary {
  std::string clipId;
  std::string topicTag;
  std::int64_t qualityScore = 0;
  std::string integrityRisk;  ///< the raw text of the clip's IntegrityRisk: "low", "medium", "high"
  std::vector<std::string> defects;
  std::string timeRange;  ///< "M:SS-M:SS"

  wire::OrderedJson toJson() const;  ///< {"clip_id","topic_tag","quality_score","integrity_risk","defects","time_range"}
};

/// The body of "v1/rank".
struct RankRequest {
  std::vector<RankSummary> candidates;

  wire::OrderedJson toJson() const;  ///< {"candidates"}
};

// --- Results -----------------------------------------------------------------------------------

/// A topic envelope of one scanned window; positions index that request's segments, end included.
struct ScanEnvelope {
  std::int64_t startSeg = 0;
  std::int64_t endSeg = 0;
  std::string topicTag;
  std::string summary;
  std::int64_t strength = 0;

  bool operator==(const ScanEnvelope&) const = default;
};

/// A clip id with the service's rank (reduce and rank).
struct RankedClipId {
  std::string clipId;
  std::int64_t rank = 0;

  bool operator==(const RankedClipId&) const = default;
};

/// A trimmed clip.
struct CurateClip {
  std::string clipId;
  std::int64_t envelopeSegStart = 0;  ///< whole-transcript position, included
  std::int64_t envelopeSegEnd = 0;    ///< whole-transcript position, included
  std::string startAnchor;
  std::string endAnchor;
  std::int64_t qualityScore = 0;  ///< as sent; not clamped
  IntegrityRisk integrityRisk = IntegrityRisk::low;
  std::vector<std::string> defects;
  std::string topicTag;

  bool operator==(const CurateClip&) const = default;
};

// --- Decode steps (2xx body → results). They throw platform::JsonError for a body that does not
// decode, and LLMServiceError::decodingError for an unknown integrity risk. ----------------------

std::vector<ScanEnvelope> decodeScanResponse(std::string_view body);
std::vector<RankedClipId> decodeReduceResponse(std::string_view body);  ///< from "kept"
std::vector<CurateClip> decodeTrimResponse(std::string_view body);
std::vector<RankedClipId> decodeRankResponse(std::string_view body);  ///< from "ranked"

}  // namespace kelvara
