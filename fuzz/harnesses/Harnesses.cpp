/*
 * Pairs each harness name with its entry function, the table that the corpus replay test runs
 * through. A name is also the folder under fuzz/corpus that the test reads, so a new row needs a
 * non-empty folder.
 */
#include "fuzz/Harness.h"

#include <array>

namespace kelvara::fuzz {

std::span<const Harness> allHarnesses() {
  // Static storage keeps the returned span valid after the call.
  static constexpr std::array harnesses{
      Harness{"curate-answers", &fuzzCurateAnswers},
      Harness{"enhancement-answers", &fuzzEnhancementAnswers},
      Harness{"account-records", &fuzzAccountRecords},
      Harness{"stored-documents", &fuzzStoredDocuments},
      Harness{"json-columns", &fuzzJsonColumns},
      Harness{"file-bookmark", &fuzzFileBookmark},
      Harness{"artifact-reads", &fuzzArtifactReads},
      Harness{"speech-audio-file", &fuzzSpeechAudioFile},
      Harness{"probe-asset", &fuzzProbeAsset},
      Harness{"frame-sampler", &fuzzFrameSampler},
      Harness{"audio-reader", &fuzzAudioReader},
  };
  return harnesses;
}

}  // namespace kelvara::fuzz
