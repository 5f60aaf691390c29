#pragma once
// The six processing states a StatusPill names, and how each is drawn. Raw values equal the case
// names; making a status from any other text (other case, empty) gives none.

#include <array>
#include <string_view>

#include <QString>

#include "Platform/Json/RawEnum.h"
#include "app/DesignSystem/ColorToken.h"

namespace kelvara {

enum class PillStatus { ready, processing, analyzing, queued, failed, degraded };

template <>
struct platform::RawEnumTraits<PillStatus> {
  static constexpr std::array cases{
      std::pair{PillStatus::ready, std::string_view{"ready"}},
      std::pair{PillStatus::processing, std::string_view{"processing"}},
      std::pair{PillStatus::analyzing, std::string_view{"analyzing"}},
      std::pair{PillStatus::queued, std::string_view{"queued"}},
      std::pair{PillStatus::failed, std::string_view{"failed"}},
      std::pair{PillStatus::degraded, std::string_view{"degraded"}},
  };
};

/// Symbol weights the icon table draws (stroke thickness grows with weight).
enum class SymbolWeight { regular, semibold, bold };

struct StatusPillStyle {
  static constexpr double height = 18;
  static constexpr double horizontalPadding = 7;
  static constexpr double spacing = 5;
  static constexpr double iconBox = 12;
  static constexpr double iconSize = 9;
  static constexpr double labelSize = 10.5;  ///< semibold
  static constexpr double labelTracking = 0.2;
  static constexpr int spinPeriodMs = 1000;  ///< one full turn, linear, forever

  struct Appearance {
    QString label;            ///< the raw value in upper case; never translated
    std::string_view symbol;  ///< a symbol name of the icon table
    SymbolWeight symbolWeight;
    bool spins;
    ColorToken foreground;
    ColorToken fill;
    ColorToken border;
  };
  static Appearance appearance(PillStatus status);
};

}  // namespace kelvara
