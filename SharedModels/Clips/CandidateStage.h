#pragma once
// Where a clip candidate came from and how far the pipeline has taken it. Raw texts equal the
// case names; they are the JSON values and the candidates.source / stage columns.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

enum class CandidateSource { localBasic, llmEnhanced, userEdited };

enum class CandidateStage { discovered, evaluated, enhanced, rendered, degraded };

template <>
struct platform::RawEnumTraits<CandidateSource> {
  static constexpr std::array cases{
      std::pair{CandidateSource::localBasic, std::string_view{"localBasic"}},
      std::pair{CandidateSource::llmEnhanced, std::string_view{"llmEnhanced"}},
      std::pair{CandidateSource::userEdited, std::string_view{"userEdited"}},
  };
};

template <>
struct platform::RawEnumTraits<CandidateStage> {
  static constexpr std::array cases{
      std::pair{CandidateStage::discovered, std::string_view{"discovered"}},
      std::pair{CandidateStage::evaluated, std::string_view{"evaluated"}},
      std::pair{CandidateStage::enhanced, std::string_view{"enhanced"}},
      std::pair{CandidateStage::rendered, std::string_view{"rendered"}},
      std::pair{CandidateStage::degraded, std::string_view{"degraded"}},
  };
};

}  // namespace kelvara
