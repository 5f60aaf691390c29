// Commands over the on-device speech recognition: transcription and the spoken-language probe.

#include <cstdio>
#include <string>

#include "MLEngine/Speech/ASRRouter.h"
#include "MLEngine/Speech/SpokenLanguageDetector.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"

namespace kelvara::tool {
namespace {

using platform::Json;

// Turns the recognised segments into one JSON value on stdout. "--language" can be read without a
// presence check because its registration below supplies a default; the printed language is the
// one requested, not one found in the audio.
int transcribeCommand(const Invocation& in) {
  const auto language = in.get<ContentLanguage>("--language");
  SpeechTranscriberASR::ProgressHandler progress;
  // Without the flag the handler stays empty. Progress lines go to stderr so that stdout holds
  // nothing but the JSON a caller parses.
  if (in.has("--progress")) progress = [](double f) { std::fprintf(stderr, "progress %.2f\n", f); };
  const auto segments = ASRRouter().transcribe(in.get<std::string>("audio"), language, progress);
  Json list = Json::array();
  for (const auto& s : segments) list.push_back(s.toJson());
  printJson({{"language", toRaw(language)}, {"segments", std::move(list)}});
  return 0;
}

// The detector may return no language. That is printed as null and still exits with 0, so a script
// has to look at the value and not at the exit status to tell the two outcomes apart.
int detectLanguageCommand(const Invocation& in) {
  const auto language = SpokenLanguageDetector().detectLanguage(in.get<std::string>("audio"));
  printJson({{"language", language ? Json(toRaw(*language)) : Json(nullptr)}});
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "transcribe",
    .summary = "Transcribe an audio file on this computer",
    .parameters = {argument("audio", "the audio file (as extract-audio writes it, or WAV)"),
                   option("--language", choice<ContentLanguage>(), "LANGUAGE", "the spoken language").byDefault("english"),
                   flag("--progress", "report the fraction done on stderr as \"progress 0.42\" lines")},
    .output = R"({"language": LANGUAGE, "segments": [transcript segment with its timed "tokens", …]})",
    .run = transcribeCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "detect-language",
    .summary = "Probe which supported language an audio file is spoken in",
    .parameters = {argument("audio", "the audio file")},
    .output = R"({"language": "english" | "chinese" | null})",
    .run = detectLanguageCommand,
});

}  // namespace
}  // namespace kelvara::tool
