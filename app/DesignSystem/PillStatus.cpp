/*
 * Maps each status to its full look: label, symbol, weight, spin flag and three colours. The label
 * comes from the status's raw value, so it follows any change to that text, and the switch
 * supplies the rest. Only processing and analyzing spin; they share a symbol and differ in colour.
 */
#include "app/DesignSystem/PillStatus.h"

#include "app/DesignSystem/DSColor.h"

namespace kelvara {

StatusPillStyle::Appearance StatusPillStyle::appearance(PillStatus status) {
  const QString label = QString::fromLatin1(toRaw(status).data(), static_cast<qsizetype>(toRaw(status).size())).toUpper();
  constexpr std::string_view arrows = "arrow.trianglehead.2.counterclockwise";
  constexpr std::string_view triangle = "exclamationmark.triangle";
  // Without a default case, compilers can warn when a new status is added but not handled here.
  switch (status) {
    case PillStatus::ready:
      return {label, "checkmark", SymbolWeight::bold, false, DSColor::success, DSColor::successSoft,
              DSColor::success.withOpacity(0.28)};
    case PillStatus::processing:
      return {label, arrows, SymbolWeight::semibold, true, DSColor::accent, DSColor::accentSoft, DSColor::accentBorder};
    case PillStatus::analyzing:
      return {label, arrows, SymbolWeight::semibold, true, DSColor::info, DSColor::infoSoft,
              DSColor::info.withOpacity(0.28)};
    case PillStatus::queued:
      return {label, "clock", SymbolWeight::semibold, false, DSColor::textSecondary, DSColor::bg3, DSColor::white06};
    case PillStatus::failed:
      return {label, triangle, SymbolWeight::semibold, false, DSColor::danger, DSColor::dangerSoft,
              DSColor::danger.withOpacity(0.28)};
    case PillStatus::degraded:
      return {label, triangle, SymbolWeight::semibold, false, DSColor::warning, DSColor::warningSoft,
              DSColor::warning.withOpacity(0.28)};
  }
  // Reached only by a value outside the named states; the label and symbol are then empty and
  // spins is false.
  return {};
}

}  // namespace kelvara
