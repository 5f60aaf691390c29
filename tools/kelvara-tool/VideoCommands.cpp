// Commands over the video import and the audio extraction.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Json/Base64.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "VideoEngine/AudioExtractor.h"
#include "VideoEngine/VideoImporter.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using platform::Json;
using platform::MediaTime;

// Replaces the dates that toJson() may have written with ISO text. A date that is not set is left
// as toJson() produced it.
Json identityJson(const SourceMediaIdentity& identity) {
  Json out = identity.toJson();
  if (identity.creationDate) out["creationDate"] = isoDate(*identity.creationDate);
  if (identity.modificationDate) out["modificationDate"] = isoDate(*identity.modificationDate);
  return out;
}

int importCommand(const Invocation& in) {
  const ImportedVideo video = VideoImporter().importVideo(in.get<std::string>("file"));
  printJson({
      {"id", video.id.toJson()},
      {"url", platform::files::displayPath(video.url)},
      {"metadata", video.metadata.toJson()},
      {"sourceIdentity", identityJson(video.sourceIdentity)},
      {"bookmarkData", platform::base64::encode(video.bookmarkData)},
  });
  return 0;
}

// Settles the range first, so both usage errors are thrown before the extractor is called, then
// extracts and describes the file that was written.
int extractAudioCommand(const Invocation& in) {
  const auto& source = in.get<std::string>("file");
  const auto& output = in.get<std::string>("out.m4a");
  const auto startSeconds = in.find<double>("--start");
  const auto endSeconds = in.find<double>("--end");
  std::optional<platform::MediaTimeRange> range;
  // Tests whether an option was given, not its value: "--start 0" alone still makes a range and
  // reports it. With neither option the range stays empty and the extractor receives none.
  if (startSeconds || endSeconds) {
    // Times are held in units of 1/600 second, so 1.5 s is 900 units. The order check below
    // compares these converted times; equal ones pass and give a range of zero length.
    const MediaTime start = MediaTime::fromSeconds(startSeconds.value_or(0.0), 600);
    MediaTime end;
    if (endSeconds) {
      end = MediaTime::fromSeconds(*endSeconds, 600);
      if (end < start) throw UsageError("--end must not be before --start");
    } else {
      // Without "--end" the source is probed for its length, which has to be finite to serve as an
      // end.
      const double duration = platform::probeAsset(source).durationSeconds;
      if (!std::isfinite(duration)) throw UsageError("the file's duration is unknown: give --end");
      // A start beyond the end of the file is not an error here: with start 12 and a duration of
      // 10, end becomes 12 and the length 0, where a plain subtraction would give -2.
      end = std::max(start, MediaTime::fromSeconds(duration, 600));
    }
    // The second member is a length, not an end: 2 to 5 seconds is stored as start 2 and length 3,
    // and end() gives 5 again for the output.
    range = platform::MediaTimeRange{start, end - start};
  }
  AudioExtractor().extractAudio(source, output, range);

  // Duration, sample rate and channels are read back from the finished file, so they can differ
  // from the requested range, which is reported separately. This has to follow the extraction.
  const platform::AssetInfo written = platform::probeAsset(output);
  Json out = {
      {"output", platform::files::displayPath(output)},
      {"durationSeconds", written.durationSeconds},
      {"bytes", static_cast<std::int64_t>(std::filesystem::file_size(output))},
  };
  // The sample rate and channel keys are left out when the probe finds no audio track in the
  // output, since there is no first track to read.
  if (!written.audioTracks.empty()) {
    out["sampleRate"] = written.audioTracks[0].sampleRate;
    out["channels"] = written.audioTracks[0].channels;
  }
  if (range) out["range"] = {{"start", range->start.seconds()}, {"end", range->end().seconds()}};
  printJson(out);
  return 0;
}

KELVARA_TOOL_COMMAND({
    .name = "import",
    .summary = "Import a video as the library does and print what it records",
    .parameters = {argument("file", "the video file")},
    .output = R"({"id", "url", "metadata", "sourceIdentity" (its dates ISO 8601), "bookmarkData" (Base64)})",
    .run = importCommand,
});

KELVARA_TOOL_COMMAND({
    .name = "extract-audio",
    .summary = "Write a video's sound (all tracks mixed) as mono AAC 44.1 kHz 128 kbit/s M4A",
    .parameters = {argument("file", "the source video"), argument("out.m4a", "the file to write"),
                   option("--start", seconds(), "SECONDS", "start of the range to extract; without it, the beginning"),
                   option("--end", seconds(), "SECONDS", "end of the range, not before --start; without it, the end")},
    .output = R"({"output", "durationSeconds", "bytes", "sampleRate", "channels", "range": {"start", "end"} when given})",
    .run = extractAudioCommand,
});

}  // namespace
}  // namespace kelvara::tool
