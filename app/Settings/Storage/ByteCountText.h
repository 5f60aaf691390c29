#pragma once
// Byte counts as people read them in the storage screens, in the file-size style of desktop file
// managers: decimal multiples (1 KB = 1000 bytes), the unit picked for the value, and fixed
// wording that is never translated.
//
//   0 → "Zero KB"   1 → "1 byte"   999 → "999 bytes"   1499 → "1 KB"   1500 → "2 KB"
//   1 500 000 → "1.5 MB"   1 000 000 → "1 MB"   1 234 567 890 → "1.23 GB"
//
// KB shows no decimals, MB one, GB and larger two; trailing zeros are dropped and halves round
// away from zero. The unit is chosen after rounding, so 999 999 bytes read "1 MB", never
// "1000 KB". The decimal separator is the given locale's (QLocale() follows the application's
// language). A negative count reads as its magnitude with a leading "-". Pure; any thread.

#include <QLocale>
#include <QString>
#include <cstdint>

namespace kelvara {

QString formatByteCountFileStyle(std::int64_t bytes, const QLocale& locale = QLocale());

}  // namespace kelvara
