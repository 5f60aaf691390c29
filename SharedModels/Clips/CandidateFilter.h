#pragma once
// The clip list's choices: which candidates to show, in what order, in which layout. Raw texts
// equal the case names. Labels and icons belong to the clip list.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

enum class CandidateFilter { all, edited };
enum class CandidateSortOrder { bestFirst, timeInSource, duration };
enum class CandidateViewMode { grid, list };

template <>
struct platform::RawEnumTraits<CandidateFilter> {
  static constexpr std::array cases{
      std::pair{CandidateFilter::all, std::string_view{"all"}},
      std::pair{CandidateFilter::edited, std::string_view{"edited"}},
  };
};

template <>
struct platform::RawEnumTraits<CandidateSortOrder> {
  static constexpr std::array cases{
      std::pair{CandidateSortOrder::bestFirst, std::string_view{"bestFirst"}},
      std::pair{CandidateSortOrder::timeInSource, std::string_view{"timeInSource"}},
      std::pair{CandidateSortOrder::duration, std::string_view{"duration"}},
  };
};

template <>
struct platform::RawEnumTraits<CandidateViewMode> {
  static constexpr std::array cases{
      std::pair{CandidateViewMode::grid, std::string_view{"grid"}},
      std::pair{CandidateViewMode::list, std::string_view{"list"}},
  };
};

}  // namespace kelvara
