// Commands over the video import and the audio extraction.

#include <cmath>
#include <optional>
#include <string>

#include "Platform/Json/Base64.h"
#include "Platform/Json/Json.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "VideoEngine/AudioExtractor.h"
#include "VideoEngine/VideoImporter.h"
#include "tools/kelvara-tool/Command.h"

namespace kelvara::tool {
namespace {

using platform::Json;
using platform::MediaTime;

double parseSeconds(const std::string& text, const std::string& what) {
  const auto value = wholeNumber<double>(text);
  if (!value) throw UsageError(what + " must be a number of seconds, got \"" + text + "\"");
  if (*value < 0) throw UsageError(what + " must not be negative");
  return *value;
}

// {"id", "url", "metadata", "sourceIdentity", "bookmarkData"}: the imported video as the
// library and the Ingest pass receive it (bookmark bytes in Base64).
int importCommand(const Args& args) {
  const Args rest = positionals(args, {});
  if (rest.size() != 1) throw UsageError("expected exactly one video file");
  const ImportedVideo video = VideoImporter().importVideo(rest[0]);
  Json out = {
      {"id", video.id.toJson()},
      {"url", video.url.string()},
      {"metadata", video.metadata.toJson()},
      {"sourceIdentity", video.sourceIdentity.toJson()},
      {"bookmarkData", platform::base64::encode(video.bookmarkData)},
  };
  printJson(platform::json::write(out, true));
  return 0;
}

// Writes the sound (all tracks mixed, mono AAC 44.1 kHz 128 kbit/s M4A) of the file or of
// [--start, --end) seconds, then prints what was written.
int extractAudioCommand(const Args& args) {
  const Args rest = positionals(args, {"--start", "--end"});
  if (rest.size() != 2) throw UsageError("expected a source video and an output .m4a file");
  const auto startText = option(args, "--start");
  const auto endText = option(args, "--end");
  std::optional<platform::MediaTimeRange> range;
  if (startText || endText) {
    const MediaTime start = MediaTime::fromSeconds(startText ? parseSeconds(*startText, "--start") : 0.0, 600);
    MediaTime end;
    if (endText) {
      end = MediaTime::fromSeconds(parseSeconds(*endText, "--end"), 600);
    } else {
      const double duration = platform::probeAsset(rest[0]).durationSeconds;
      if (!std::isfinite(duration)) throw UsageError("the file's duration is unknown: give --end");
      end = MediaTime::fromSeconds(duration, 600);
      if (end < start) end = start;
    }
    if (end < start) throw UsageError("--end must not be before --start");
    range = platform::MediaTimeRange{start, end - start};
  }
  AudioExtractor().extractAudio(rest[0], rest[1], range);

  const platform::AssetInfo written = platform::probeAsset(rest[1]);
  Json out = {
      {"output", rest[1]},
      {"durationSeconds", written.durationSeconds},
      {"bytes", static_cast<std::int64_t>(std::filesystem::file_size(rest[1]))},
  };
  if (!written.audioTracks.empty()) {
    out["sampleRate"] = written.audioTracks[0].sampleRate;
    out["channels"] = written.audioTracks[0].channels;
  }
  if (range) out["range"] = {{"start", range->start.seconds()}, {"end", range->end().seconds()}};
  printJson(platform::json::write(out, true));
  return 0;
}

}  // namespace

KELVARA_TOOL_COMMAND("import", "<file>", importCommand);
KELVARA_TOOL_COMMAND("extract-audio", "<file> <out.m4a> [--start S] [--end E]", extractAudioCommand);

}  // namespace kelvara::tool
