#pragma once
// The facts that identify a video's source file, recorded at import. Stored as JSON inside
// library and job rows; dates there are seconds since 2001-01-01Z.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Json/Json.h"
#include "SharedModels/Date.h"

namespace kelvara {

struct SourceMediaIdentity {
  std::string originalPathDisplayName;      ///< last path component of the source file
  std::int64_t fileSize = 0;                ///< bytes; 0 when unknown
  std::optional<Date> creationDate;
  std::optional<Date> modificationDate;     ///< content modification date
  double durationSeconds = 0;
  std::optional<std::string> videoTrackFormat;

  /// Texts by canonical equivalence, floats numerically, dates as instants.
  bool operator==(const SourceMediaIdentity& other) const;

  platform::Json toJson() const;
  static SourceMediaIdentity fromJson(const platform::Json& j);
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::SourceMediaIdentity> {
  std::size_t operator()(const kelvara::SourceMediaIdentity& v) const noexcept;
};
