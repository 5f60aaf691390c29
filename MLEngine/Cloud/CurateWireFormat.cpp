/*
 * Translates between the curate endpoints' records and their JSON. On the way out, each request's
 * toJson() builds an ordered object and nests its child records through arrayOf. On the way in,
 * each decode function hands decodeResponseArray the response's array key and a lambda that reads
 * one element. Trim responses take a second pass that turns the risk text into an enum. No state
 * is shared between calls.
 */
#include "MLEngine/Cloud/CurateWireFormat.h"

#include "MLEngine/Cloud/LLMServiceError.h"
#include "MLEngine/Cloud/LLMWireLanguage.h"

namespace kelvara {
namespace {

namespace json = platform::json;
using platform::Json;
using wire::OrderedJson;

using wire::arrayOf;
using wire::decodeResponseArray;

// Starting from an explicit array makes an empty list come out as [] instead of null.
OrderedJson stringArray(const std::vector<std::string>& items) {
  OrderedJson out = OrderedJson::array();
  for (const auto& s : items) out.push_back(s);
  return out;
}

// Reduce and rank answers have the same element shape and differ only in the array's key, which
// the caller passes in. The rank is copied as sent and is not checked against the element's
// position.
std::vector<RankedClipId> decodeRankItems(std::string_view body, std::string_view key) {
  return decodeResponseArray<RankedClipId>(body, key, [](const Json& j) {
    return RankedClipId{json::require<std::string>(j, "clip_id"), json::require<std::int64_t>(j, "rank")};
  });
}

}  // namespace

OrderedJson CurateSegment::toJson() const { return OrderedJson{{"start", start}, {"end", end}, {"text", text}}; }

// The language becomes its wire code here, once, so toJson() copies plain text. Assigning the
// language field later bypasses that mapping.
ScanRequest::ScanRequest(std::vector<CurateSegment> segments_, ContentLanguage language_, double videoDurationSeconds_,
                         double maxClipDuration_)
    : segments(std::move(segments_)),
      language(wireLanguageCode(language_)),
      videoDurationSeconds(videoDurationSeconds_),
      maxClipDuration(maxClipDuration_) {}

OrderedJson ScanRequest::toJson() const {
  return OrderedJson{{"segments", arrayOf(segments)},
                     {"language", language},
                     {"video_duration_seconds", videoDurationSeconds},
                     {"max_clip_duration", maxClipDuration}};
}

OrderedJson ReduceCandidate::toJson() const {
  return OrderedJson{{"clip_id", clipId}, {"topic_tag", topicTag}, {"summary", summary}, {"strength", strength}, {"time_range", timeRange}};
}

// keepCount goes out as given; it is not compared with the number of candidates, so the caller
// must choose a sensible value.
OrderedJson ReduceRequest::toJson() const {
  return OrderedJson{{"candidates", arrayOf(candidates)}, {"keep_count", keepCount}};
}

OrderedJson TrimInputClip::SegRange::toJson() const { return OrderedJson{{"start", start}, {"end", end}}; }

OrderedJson TrimInputClip::toJson() const {
  return OrderedJson{{"clip_id", clipId}, {"envelope_seg_range", envelopeSegRange.toJson()}, {"segments", arrayOf(segments)}, {"topic_tag", topicTag}};
}

// As in ScanRequest, the language is mapped to its wire code at construction and the clips are
// moved in, not copied again.
TrimRequest::TrimRequest(std::vector<TrimInputClip> clips_, ContentLanguage language_, double maxClipDuration_)
    : clips(std::move(clips_)), language(wireLanguageCode(language_)), maxClipDuration(maxClipDuration_) {}

OrderedJson TrimRequest::toJson() const {
  return OrderedJson{{"clips", arrayOf(clips)}, {"language", language}, {"max_clip_duration", maxClipDuration}};
}

// integrityRisk is already text at this point, so whoever fills the record must supply the enum's
// raw value; nothing here verifies it.
OrderedJson RankSummary::toJson() const {
  return OrderedJson{{"clip_id", clipId},           {"topic_tag", topicTag},          {"quality_score", qualityScore},
                     {"integrity_risk", integrityRisk}, {"defects", stringArray(defects)}, {"time_range", timeRange}};
}

OrderedJson RankRequest::toJson() const { return OrderedJson{{"candidates", arrayOf(candidates)}}; }

std::vector<ScanEnvelope> decodeScanResponse(std::string_view body) {
  return decodeResponseArray<ScanEnvelope>(body, "envelopes", [](const Json& j) {
    // These values fill ScanEnvelope by position, so their order must match its field order.
    // start_seg and end_seg have the same type, and swapping them would still compile. Braced
    // initializers run left to right, so the first bad key in this order is the one that throws.
    return ScanEnvelope{json::require<std::int64_t>(j, "start_seg"), json::require<std::int64_t>(j, "end_seg"),
                        json::require<std::string>(j, "topic_tag"), json::require<std::string>(j, "summary"),
                        json::require<std::int64_t>(j, "strength")};
  });
}

std::vector<RankedClipId> decodeReduceResponse(std::string_view body) { return decodeRankItems(body, "kept"); }

std::vector<RankedClipId> decodeRankResponse(std::string_view body) { return decodeRankItems(body, "ranked"); }

// A single bad clip fails the whole response: either every clip is returned, in the service's
// order, or an exception leaves the caller with none.
std::vector<CurateClip> decodeTrimResponse(std::string_view body) {
  // First the whole body decodes (every clip, every key); only then are risks mapped, so a
  // malformed clip after an unknown risk still reads as the decoder's error.
  struct Raw {
    // Its integrityRisk holds the default, low, until the second pass overwrites it, so this
    // record must not be handed out before then.
    CurateClip clip;
    std::string risk;
  };
  const auto raws = decodeResponseArray<Raw>(body, "clips", [](const Json& j) {
    Raw r;
    r.clip.clipId = json::require<std::string>(j, "clip_id");
    const Json& range = json::require<Json>(j, "envelope_seg_range");
    // Checked before the members are read, so a range sent as a number or an array is rejected
    // under its own key.
    json::requireObject(range, "envelope_seg_range");
    r.clip.envelopeSegStart = json::require<std::int64_t>(range, "start");
    r.clip.envelopeSegEnd = json::require<std::int64_t>(range, "end");
    const Json& anchors = json::require<Json>(j, "anchors");
    json::requireObject(anchors, "anchors");
    r.clip.startAnchor = json::require<std::string>(anchors, "start_anchor");
    r.clip.endAnchor = json::require<std::string>(anchors, "end_anchor");
    r.clip.qualityScore = json::require<std::int64_t>(j, "quality_score");
    r.risk = json::require<std::string>(j, "integrity_risk");
    r.clip.defects = json::require<std::vector<std::string>>(j, "defects");
    r.clip.topicTag = json::require<std::string>(j, "topic_tag");
    return r;
  });
  std::vector<CurateClip> out;
  out.reserve(raws.size());
  for (const auto& raw : raws) {
    // An unrecognised text gives an empty result and is not mapped to a default level, so a new
    // service value cannot pass as low risk.
    const auto risk = fromRaw<IntegrityRisk>(raw.risk);
    if (!risk) throw LLMServiceError::decodingError("select: unknown integrity_risk '" + raw.risk + "'");
    // raws is const, so the clip is copied here; the finished copy is then moved into the result.
    CurateClip clip = raw.clip;
    clip.integrityRisk = *risk;
    out.push_back(std::move(clip));
  }
  return out;
}

}  // namespace kelvara
