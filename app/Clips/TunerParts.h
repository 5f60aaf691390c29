#pragma once
// Small pieces the clip editor's sections share.

#include <QString>

namespace kelvara {

/// Seconds as "m:ss": rounded to the nearest whole second, halves away from zero, then split
/// into whole minutes and the remaining seconds (59.5 → "1:00", 65.4 → "1:05", 3600 → "60:00").
/// A value that is not finite or below zero reads as 0.
QString formatMinutesSeconds(double seconds);

}  // namespace kelvara
