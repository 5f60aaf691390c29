#include "app/Clips/TunerParts.h"

#include <cmath>
#include <cstdint>

namespace kelvara {

QString formatMinutesSeconds(double seconds) {
  const double rounded = std::isfinite(seconds) && seconds > 0 ? std::round(seconds) : 0.0;
  // Past this, minutes no longer fit an int; such a clip does not exist.
  const auto whole = static_cast<std::int64_t>(std::fmin(rounded, 9.0e15));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace kelvara
