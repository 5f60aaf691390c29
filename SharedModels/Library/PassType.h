#pragma once
// The pipeline passes (in running order) and the state of one analysis run. Raw texts equal the
// case names; they are the JSON values and the pipeline_jobs.current_pass / status columns.

#include <array>
#include <string_view>
#include <utility>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

/// allCases is the order in which the passes run.
enum class PassType { ingest, transcribe, discover, evaluate, cloudEnhance, render };

enum class JobStatus { pending, running, pausing, paused, completed, failed, degraded };

/// pending, running, pausing and paused: a run that has not ended. A video with an unfinished
/// job cannot start another run.
constexpr bool isUnfinished(JobStatus status) {
  return status == JobStatus::pending || status == JobStatus::running || status == JobStatus::pausing ||
         status == JobStatus::paused;
}

template <>
struct platform::RawEnumTraits<PassType> {
  static constexpr std::array cases{
      std::pair{PassType::ingest, std::string_view{"ingest"}},
      std::pair{PassType::transcribe, std::string_view{"transcribe"}},
      std::pair{PassType::discover, std::string_view{"discover"}},
      std::pair{PassType::evaluate, std::string_view{"evaluate"}},
      std::pair{PassType::cloudEnhance, std::string_view{"cloudEnhance"}},
      std::pair{PassType::render, std::string_view{"render"}},
  };
};

template <>
struct platform::RawEnumTraits<JobStatus> {
  static constexpr std::array cases{
      std::pair{JobStatus::pending, std::string_view{"pending"}},
      std::pair{JobStatus::running, std::string_view{"running"}},
      std::pair{JobStatus::pausing, std::string_view{"pausing"}},
      std::pair{JobStatus::paused, std::string_view{"paused"}},
      std::pair{JobStatus::completed, std::string_view{"completed"}},
      std::pair{JobStatus::failed, std::string_view{"failed"}},
      std::pair{JobStatus::degraded, std::string_view{"degraded"}},
  };
};

}  // namespace kelvara
