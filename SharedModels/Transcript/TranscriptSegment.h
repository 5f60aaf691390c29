#pragma once
// The transcript: timed words grouped into recognised segments. Times are seconds of
// source-video time. Nothing requires start < end or segment times to agree with token times.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

struct TranscriptToken {
  std::string text;
  double startTime = 0;  ///< seconds
  double endTime = 0;    ///< seconds

  /// endTime − startTime, not clamped.
  double duration() const { return endTime - startTime; }

  bool operator==(const TranscriptToken& other) const;
  platform::Json toJson() const;
  static TranscriptToken fromJson(const platform::Json& j);  ///< all keys required
};

struct TranscriptSegment {
  Uuid id;
  double startTime = 0;  ///< seconds
  double endTime = 0;    ///< seconds
  std::string text;
  std::optional<double> confidence;
  std::vector<TranscriptToken> tokens;  ///< recogniser order; may be empty

  double duration() const { return endTime - startTime; }

  /// Every field (texts by canonical equivalence, times numerically, tokens in order).
  bool operator==(const TranscriptSegment& other) const;
  /// "confidence" is left out when absent.
  platform::Json toJson() const;
  /// Every key but "confidence" is required ("tokens" even when empty).
  static TranscriptSegment fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::TranscriptToken> {
  std::size_t operator()(const kelvara::TranscriptToken& v) const noexcept;
};
template <>
struct std::hash<kelvara::TranscriptSegment> {
  std::size_t operator()(const kelvara::TranscriptSegment& v) const noexcept;
};
