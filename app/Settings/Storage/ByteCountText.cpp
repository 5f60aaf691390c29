#include "app/Settings/Storage/ByteCountText.h"

#include <array>

namespace kelvara {
namespace {

struct Unit {
  const char* name;
  int decimals;
};

// 1000^0 … 1000^6: an int64 count never reaches 1000 EB.
constexpr std::array<Unit, 7> units{{{"bytes", 0}, {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

std::uint64_t power(std::uint64_t base, int exponent) {
  std::uint64_t v = 1;
  for (int i = 0; i < exponent; ++i) v *= base;
  return v;
}

// bytes / 1000^unit in steps of 10^-decimals, halves away from zero, exactly: 1000^unit is a
// whole multiple of 10^decimals for every unit from KB up, and bytes ≤ 2^63 leaves room to add
// half a step.
std::uint64_t scaled(std::uint64_t bytes, std::size_t unit) {
  const std::uint64_t step = power(1000, static_cast<int>(unit)) / power(10, units[unit].decimals);
  return (bytes + step / 2) / step;
}

QString magnitude(std::uint64_t bytes, const QLocale& locale) {
  if (bytes == 0) return QStringLiteral("Zero KB");
  if (bytes == 1) return QStringLiteral("1 byte");
  if (bytes < 1000) return locale.toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" bytes");
  std::size_t unit = 1;
  std::uint64_t value = scaled(bytes, unit);
  while (unit + 1 < units.size() && value >= 1000 * power(10, units[unit].decimals)) {
    ++unit;
    value = scaled(bytes, unit);
  }
  int decimals = units[unit].decimals;
  while (decimals > 0 && value % 10 == 0) {
    value /= 10;
    --decimals;
  }
  const auto whole = static_cast<qulonglong>(value / power(10, decimals));
  QString text = locale.toString(whole);
  if (decimals > 0) {
    const auto fraction = static_cast<qulonglong>(value % power(10, decimals));
    QString digits = locale.toString(fraction).rightJustified(decimals, locale.zeroDigit().at(0));
    text += locale.decimalPoint() + digits;
  }
  return text + u' ' + QString::fromLatin1(units[unit].name);
}

}  // namespace

QString formatByteCountFileStyle(std::int64_t bytes, const QLocale& locale) {
  if (bytes >= 0) return magnitude(static_cast<std::uint64_t>(bytes), locale);
  // -(INT64_MIN) does not fit an int64; its magnitude does fit a uint64.
  const auto abs = static_cast<std::uint64_t>(-(bytes + 1)) + 1;
  return u'-' + magnitude(abs, locale);
}

}  // namespace kelvara
