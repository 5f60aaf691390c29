#pragma once
// Puts a clip returned as two quotes (start anchor and end anchor) back on the transcript's
// timeline. Stateless pure function; thread-safe.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "SharedModels/Transcript/TranscriptSegment.h"

namespace kelvara {
namespace ClipAnchorLocator {

/// (start, end) in seconds: the start of the start anchor's first occurrence inside segments
/// segStart…segEnd (inclusive, clamped to the transcript) and the end of the end anchor's first
/// occurrence at or after that index. Quotes match on letters and numbers only. None when
/// either quote is not found, reduces to nothing, or end ≤ start.
std::optional<std::pair<double, double>> locate(std::string_view startAnchor,
                                                std::string_view endAnchor,
                                                const std::vector<TranscriptSegment>& segments,
                                                long long segStart, long long segEnd);

}  // namespace ClipAnchorLocator
}  // namespace kelvara
