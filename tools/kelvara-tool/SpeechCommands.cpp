// Commands over the on-device speech recognition: transcription and the spoken-language probe.

#include <cstdio>
#include <string>

#include "MLEngine/Speech/ASRRouter.h"
#include "MLEngine/Speech/SpokenLanguageDetector.h"
#include "Platform/Json/Json.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

using platform::Json;

ContentLanguage parseLanguage(const std::optional<std::string>& text) {
  if (!text) return ContentLanguage::english;
  if (auto language = fromRaw<ContentLanguage>(*text)) return *language;
  std::string names;
  for (auto l : allCases<ContentLanguage>()) names += (names.empty() ? "" : ", ") + std::string(toRaw(l));
  throw UsageError("--language must be one of " + names + ", got \"" + *text + "\"");
}

// {"language", "segments": [TranscriptSegment JSON with its tokens]}; with --progress the
// fractions done go to stderr as they are reported.
int transcribeCommand(const Args& args) {
  const Args rest = positionals(args, {"--language"});
  if (rest.size() != 1) throw UsageError("expected exactly one audio file");
  const ContentLanguage language = parseLanguage(option(args, "--language"));
  const bool showProgress = std::find(args.begin(), args.end(), "--progress") != args.end();
  SpeechTranscriberASR::ProgressHandler progress;
  if (showProgress) progress = [](double f) { std::fprintf(stderr, "progress %.2f\n", f); };
  const auto segments = ASRRouter().transcribe(rest[0], language, progress);
  Json list = Json::array();
  for (const auto& s : segments) list.push_back(s.toJson());
  printJson(platform::json::write(Json{{"language", toRaw(language)}, {"segments", std::move(list)}}, true));
  return 0;
}

// {"language": "english" | "chinese" | null}.
int detectLanguageCommand(const Args& args) {
  const Args rest = positionals(args, {});
  if (rest.size() != 1) throw UsageError("expected exactly one audio file");
  const auto language = SpokenLanguageDetector().detectLanguage(rest[0]);
  Json out = {{"language", nullptr}};
  if (language) out["language"] = toRaw(*language);
  printJson(platform::json::write(out, true));
  return 0;
}

KELVARA_TOOL_COMMAND("transcribe", "<audio> [--language english|chinese|traditionalChinese|japanese|korean] [--progress]",
                     transcribeCommand);
KELVARA_TOOL_COMMAND("detect-language", "<audio>", detectLanguageCommand);

}  // namespace
}  // namespace kelvara::tool
