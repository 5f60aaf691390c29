#include "MLEngine/Transcript/ClipWindowSegments.h"

namespace kelvara::ClipWindowSegments {

std::vector<TranscriptSegment> segments(const std::vector<TranscriptSegment>& from, double start,
                                        double end) {
  std::vector<TranscriptSegment> out;
  for (const TranscriptSegment& segment : from) {
    if (!(end > segment.startTime && segment.endTime > start)) continue;
    if (segment.tokens.empty()) {
      out.push_back(segment);
      continue;
    }
    std::vector<TranscriptToken> kept;
    for (const TranscriptToken& token : segment.tokens) {
      if (start < token.endTime && end > token.startTime) kept.push_back(token);
    }
    if (kept.empty()) continue;
    if (kept.size() == segment.tokens.size()) {
      out.push_back(segment);
      continue;
    }
    TranscriptSegment trimmed;
    trimmed.id = segment.id;
    trimmed.confidence = segment.confidence;
    trimmed.startTime = kept.front().startTime;
    trimmed.endTime = kept.back().endTime;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i > 0) trimmed.text += ' ';
      trimmed.text += kept[i].text;
    }
    trimmed.tokens = std::move(kept);
    out.push_back(std::move(trimmed));
  }
  return out;
}

}  // namespace kelvara::ClipWindowSegments
