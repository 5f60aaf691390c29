/*
 * Picks a language by running the full transcription once per candidate and scoring how well each
 * transcript's script fits the language it was probed as. The probes run in a fixed order and
 * share only the best candidate so far, so a skipped probe leaves an earlier answer standing.
 */
#include "MLEngine/Speech/SpokenLanguageDetector.h"

#include <string>

#include "MLEngine/Speech/ASRError.h"
#include "SharedModels/KelvaraLog.h"
#include "SharedModels/Transcript/TranscriptScriptProfile.h"

namespace kelvara {

std::optional<ContentLanguage> SpokenLanguageDetector::detectLanguage(const std::filesystem::path& audioURL) const {
  const auto& log = KelvaraLog::mlEngine();
  std::optional<ContentLanguage> best;
  double bestShare = 0.0;
  for (ContentLanguage probe : {ContentLanguage::english, ContentLanguage::chinese}) {
    std::vector<TranscriptSegment> segments;
    try {
      segments = transcriber_.transcribe(audioURL, probe);
    } catch (const ASRError& e) {
      // Silence under one probe is no verdict on the file, so the next language still gets its
      // turn.
      if (e.kind() == ASRError::Kind::noSpeechDetected) continue;
      // No recogniser for this language on this computer: it can neither confirm nor rule out
      // the language, so the decision rests on the languages that can be heard.
      if (e.kind() == ASRError::Kind::recognizerUnavailable && e.language() == probe) {
        log.info("Language probe %{public}s skipped: no recognizer for it on this computer", std::string(toRaw(probe)));
        continue;
      }
      throw;
    }
    // The joining spaces keep neighbouring segments apart without raising the non-whitespace count
    // tested below.
    std::string joined;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += segments[i].text;
    }
    const TranscriptScriptProfile profile(joined);
    const double share = profile.share(probe);
    log.info("Language probe %{public}s: chars=%ld, scriptRatio=%.*f", std::string(toRaw(probe)),
             static_cast<long>(profile.nonWhitespace), 2, share);
    const bool qualifies = profile.nonWhitespace >= SpokenLanguageHeuristics::minimumLetterCount &&
                           share >= SpokenLanguageHeuristics::minimumScriptShare;
    // The strict comparison lets the earlier probe win a tie: with equal shares, English stays.
    if (qualifies && (!best || share > bestShare)) {
      best = probe;
      bestShare = share;
    }
  }
  if (!best) {
    log.info("No confident language detection");
    return std::nullopt;
  }
  log.info("Detected content language: %{public}s (ratio %.*f)", std::string(toRaw(*best)), 2, bestShare);
  return best;
}

}  // namespace kelvara
