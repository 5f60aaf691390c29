// Commands over the render engine: a finished vertical clip of one moment of a video, and its
// thumbnails and vertical stills.

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "Platform/Json/RawEnum.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "RenderEngine/RenderEngineService.h"
#include "RenderEngine/Thumbnails/ThumbnailFrameSelector.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/StyleOptions.h"
#include "tools/kelvara-tool/UsageError.h"

namespace kelvara::tool {
namespace {

using platform::Json;

// "START,END" in seconds, END after START.
ValueType secondsPair() {
  // An empty std::any means the text is refused. "12.5,20" gives the pair 12.5 and 20, while
  // "20,12.5", "5,5" and "12.5" are refused.
  return {"two numbers of seconds START,END with END after START", [](const std::string& t) -> std::any {
            const auto comma = t.find(',');
            if (comma == std::string::npos) return {};
            // Both halves go through seconds(), so they follow the same rules as --start and
            // --end. The split is at the first comma; anything after it, further commas included,
            // is left for seconds() to judge.
            const std::any a = seconds().parse(t.substr(0, comma));
            const std::any b = seconds().parse(t.substr(comma + 1));
            if (!a.has_value() || !b.has_value()) return {};
            const auto pair = std::pair{std::any_cast<double>(a), std::any_cast<double>(b)};
            // Written as a negated comparison so that a NaN on either side would be refused as
            // well.
            if (!(pair.second > pair.first)) return {};
            // The stored type is std::pair<double, double>, and renderCommand must ask for exactly
            // that; any other type makes find() throw std::logic_error.
            return pair;
          }};
}

// Describes the finished file by probing it, so the numbers are those of what was written and not
// of what was asked for. It must run after the render has completed.
Json fileFacts(const std::filesystem::path& path) {
  const platform::AssetInfo info = platform::probeAsset(path);
  // A duration that is not finite becomes null, because printJson throws on NaN or infinity and
  // would lose the whole result after a successful render.
  Json out = {{"output", platform::files::displayPath(path)},
              {"bytes", static_cast<std::int64_t>(std::filesystem::file_size(path))},
              {"durationSeconds", std::isfinite(info.durationSeconds) ? Json(info.durationSeconds) : Json(nullptr)}};
  // Without a video track the keys width, height, fps and codec are left out, whereas missing
  // sound is reported as an explicit null. With several tracks only the first of each kind is
  // described.
  if (!info.videoTracks.empty()) {
    const auto& v = info.videoTracks.front();
    out["width"] = v.naturalWidth;
    out["height"] = v.naturalHeight;
    out["fps"] = v.nominalFrameRate;
    out["codec"] = v.codecName;
  }
  if (!info.audioTracks.empty()) {
    out["audio"] = {{"codec", info.audioTracks.front().codecName},
                    {"sampleRate", info.audioTracks.front().sampleRate},
                    {"channels", info.audioTracks.front().channels}};
  } else {
    out["audio"] = nullptr;
  }
  return out;
}

// Checks and gathers every input first, then renders, then reports on the file. Usage mistakes
// found here therefore surface before the engine has started and before the output path is
// touched.
int renderCommand(const Invocation& in) {
  const std::filesystem::path video = in.get<std::string>("video");
  const double start = in.get<double>("--start");
  const double end = in.get<double>("--end");
  // The parser judges each option alone, so a rule between two options has to be checked here.
  // Equal times are refused too: --start 10 --end 10 is an empty clip.
  if (!(end > start)) throw UsageError("--end must be after --start");
  const std::filesystem::path out = in.get<std::string>("--out");

  std::vector<Tagline> taglines;
  if (const auto text = in.find<std::string>("--tagline")) taglines.push_back(Tagline{*text, true});
  std::optional<ColdOpen> coldOpen;
  if (const auto range = in.find<std::pair<double, double>>("--cold-open"))
    coldOpen = ColdOpen{"", range->first, range->second};
  // The same rule the pipeline applies: a teaser that starts with the clip would only repeat it.
  if (coldOpen && !coldOpen->isPlayable(start))
    throw UsageError("--cold-open must start at least 0.5 s after --start");

  std::vector<TranscriptSegment> captions;
  // The language is settled in three steps: --language, then the caption file's own, then english.
  // It stays optional until the file has been read, so that a given option wins over the file.
  std::optional<ContentLanguage> language = in.find<ContentLanguage>("--language");
  if (const auto file = in.find<std::string>("--captions")) {
    ClipCaptionArtifact artifact;
    try {
      artifact = ClipCaptionArtifact::fromJson(platform::json::parse(platform::files::readFile(*file)));
    } catch (const platform::JsonError& e) {
      throw UsageError("--captions: " + *file + " is not a caption file: " + e.what());
    }
    captions = artifact.cues;
    if (!language) language = artifact.language;
  }
  std::optional<std::filesystem::path> cropTrack;
  if (const auto file = in.find<std::string>("--crop-track")) cropTrack = *file;
  std::optional<std::filesystem::path> normalizedAudio;
  if (const auto file = in.find<std::string>("--audio")) normalizedAudio = *file;

  RenderClipOptions options;
  options.captionStyle = in.get<CaptionStylePreset>("--style");
  options.taglineCardStyle = in.get<TaglineCardStylePreset>("--card");
  options.watermarkText = in.find<std::string>("--watermark");
  options.accentPalette = in.get<AccentPalette>("--accent");
  // Derived from the same optional that is passed to renderClip, so the switch and the range
  // cannot disagree.
  options.enableColdOpen = coldOpen.has_value();
  options.captionFontScale = in.get<double>("--caption-scale");
  options.taglineCardFontScale = in.get<double>("--tagline-scale");
  options.captionLanguage = language.value_or(ContentLanguage::english);

  RenderEngineService::Options serviceOptions;
  // Without --workers the service's own default is left in place.
  if (const auto workers = in.find<std::int64_t>("--workers")) serviceOptions.exportOptions.workers = static_cast<std::size_t>(*workers);
  // A steady clock is used so that a change of the system time during a long render cannot distort
  // the figure. The span covers building the service and rendering, but not reading the captions
  // or probing the result.
  const auto began = std::chrono::steady_clock::now();
  RenderEngineService(serviceOptions)
      .renderClip(video, start, end, taglines, coldOpen, captions, cropTrack, normalizedAudio, options, out);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  Json result = fileFacts(out);
  // Rounded to hundredths: 12.3456 becomes 1234.56, then 1235, and is stored as 12.35.
  result["elapsedSeconds"] = std::round(elapsed * 100) / 100;
  result["clip"] = {{"start", start}, {"end", end}};
  result["coldOpen"] = coldOpen ? Json{{"start", coldOpen->startSeconds}, {"end", coldOpen->endSeconds}} : Json(nullptr);
  // Counts the cues handed to the renderer, 0 without --captions; it is not a count of the lines
  // drawn.
  result["captionLines"] = static_cast<std::int64_t>(captions.size());
  // Reports the language actually used, so a caller can see which of the three sources won.
  result["language"] = std::string(platform::toRaw(options.captionLanguage));
  printJson(result);
  return 0;
}

// Has three modes, told apart by which options are present: --at makes a plain thumbnail, a clip
// range with --offset makes a still at that point, and a clip range alone lets the selector choose
// the point. Each mode fills `result`, and the file facts are added at the end for all of them.
int thumbnailCommand(const Invocation& in) {
  const std::filesystem::path video = in.get<std::string>("video");
  const std::filesystem::path out = in.get<std::string>("--out");
  const platform::graphics::Size maxSize{static_cast<double>(in.get<std::int64_t>("--max-width")),
                                         static_cast<double>(in.get<std::int64_t>("--max-height"))};
  const auto at = in.find<double>("--at");
  const auto clipStart = in.find<double>("--clip-start");
  const auto clipEnd = in.find<double>("--clip-end");
  std::optional<std::filesystem::path> cropTrack;
  if (const auto file = in.find<std::string>("--crop-track")) cropTrack = *file;
  const auto offset = in.find<double>("--offset");

  Json result;
  // Tests whether the option was given, not its value, so --at 0 is a valid request for the start
  // of the video.
  if (at) {
    // Options of the other modes are refused instead of being ignored, so a mixed command line
    // does not quietly produce the wrong kind of picture.
    if (clipStart || clipEnd || cropTrack || offset)
      throw UsageError("--at makes a plain thumbnail; it takes no --clip-start, --clip-end, --crop-track or --offset");
    ThumbnailGenerator().generateThumbnail(video, platform::MediaTime::fromSeconds(*at, 600), out, maxSize);
    result = {{"kind", "thumbnail"}, {"at", *at}};
  } else {
    if (!clipStart || !clipEnd) throw UsageError("give --at SECONDS, or --clip-start and --clip-end for a vertical still");
    // Unlike render, this accepts equal times: a range from 5 to 5 passes, since a still needs
    // only one moment.
    if (*clipEnd < *clipStart) throw UsageError("--clip-end must not be before --clip-start");
    // Here too 0 counts as given and means the clip's first moment.
    if (offset) {
      ThumbnailGenerator().generateVerticalStill(video, cropTrack, *offset, out, *clipStart, *clipEnd, maxSize);
      // The selector does not run for a chosen offset. framingChecked is false so that the null
      // framingIssue is not read as a verdict that the framing is good.
      result = {{"kind", "verticalStill"}, {"offsetSeconds", *offset}, {"framingIssue", nullptr}, {"framingChecked", false}};
    } else {
      // The selector and the generator get the same crop track, range and size, so the frame that
      // was judged is the one drawn. Keep these arguments in step when changing either call.
      const auto selection = ThumbnailFrameSelector().selectOffset(video, cropTrack, *clipStart, *clipEnd, maxSize);
      ThumbnailGenerator().generateVerticalStill(video, cropTrack, selection.offsetSeconds, out, *clipStart, *clipEnd, maxSize);
      result = {{"kind", "framedStill"},
                {"offsetSeconds", selection.offsetSeconds},
                {"framingIssue", selection.issue ? Json(std::string(platform::toRaw(*selection.issue))) : Json(nullptr)}};
      // An issue does not fail the command: the still is already written and the status remains 0.
      // framingIssue carries the raw value for programs, and this key adds readable text only when
      // there is an issue.
      if (selection.issue) result["framingWarning"] = std::string(warningText(*selection.issue));
    }
  }
  // Probed after writing, because --max-width and --max-height are only limits and the real size
  // may be smaller.
  const platform::AssetInfo info = platform::probeAsset(out);
  result["output"] = platform::files::displayPath(out);
  result["bytes"] = static_cast<std::int64_t>(std::filesystem::file_size(out));
  if (!info.videoTracks.empty()) {
    result["width"] = info.videoTracks.front().naturalWidth;
    result["height"] = info.videoTracks.front().naturalHeight;
  }
  printJson(result);
  return 0;
}

// Options with byDefault() or required() are read with get(), the rest with find(); removing a
// default here without changing renderCommand makes get() throw std::logic_error. --language has
// no default on purpose: one would count as given and hide the caption file's language.
KELVARA_TOOL_COMMAND({
    .name = "render",
    .summary = "Render one moment of a video as a finished 1080x1920, 30 fps clip (H.264/AAC MP4)",
    .parameters =
        {argument("video", "the source video"),
         option("--start", seconds(), "SECONDS", "start of the clip in the source").required(),
         option("--end", seconds(), "SECONDS", "end of the clip in the source, after --start").required(),
         option("--out", nonEmptyText(), "FILE", "the clip to write (replaced only by a complete file)").required(),
         option("--tagline", text(), "TEXT", "the clip's tagline, shown on its card"),
         option("--cold-open", secondsPair(), "START,END", "play this moment of the source first, as a hook teaser (from at least 0.5 s after --start)"),
         option("--captions", text(), "FILE", "caption lines: a captions_<clip>.json file as the pipeline writes it"),
         option("--crop-track", text(), "FILE", "the crop track (crop_track_<clip>.json); without it the crop is centred"),
         option("--audio", text(), "FILE", "sound of the whole source already normalised; without it the source's is normalised"),
         option("--style", choice<CaptionStylePreset>(), "STYLE", "caption style").byDefault("boldWord"),
         option("--card", choice<TaglineCardStylePreset>(), "STYLE", "tagline card style").byDefault("titleCardWhite"),
         option("--language", choice<ContentLanguage>(), "LANGUAGE",
                "spoken language (fonts, label); default: the caption file's, else english"),
         option("--watermark", text(), "TEXT", "watermark text in the bottom-right corner"),
         option("--accent", accentPalette(), "PALETTE", "accent colours").byDefault("gold"),
         option("--caption-scale", positiveNumber(), "FACTOR", "caption size factor (used within 0.7-1.4)").byDefault("1"),
         option("--tagline-scale", positiveNumber(), "FACTOR", "card text size factor (used within 0.7-1.4)").byDefault("1"),
         option("--workers", integer(1), "N", "frames composed at once (default: from the processor count)")},
    .output = R"({"output", "bytes", "durationSeconds", "width", "height", "fps", "codec", "audio": {"codec", "sampleRate", "channels"} or null, "elapsedSeconds", "clip": {"start", "end"}, "coldOpen": {"start", "end"} or null, "captionLines", "language"})",
    .run = renderCommand,
});

// Which of --at, --clip-start and --clip-end is needed depends on the mode, so none is marked
// required() and thumbnailCommand checks the combination. A default on --offset would keep the
// selector from ever running, and would also make every --at call fail.
KELVARA_TOOL_COMMAND({
    .name = "thumbnail",
    .summary = "Write a JPEG still of a video: a thumbnail at a time, or a clip's vertical still framed like its render",
    .parameters =
        {argument("video", "the video"),
         option("--out", nonEmptyText(), "FILE", "the JPEG to write").required(),
         option("--at", seconds(), "SECONDS", "a plain thumbnail of the frame at this time"),
         option("--clip-start", seconds(), "SECONDS", "start of the clip, for a vertical still"),
         option("--clip-end", seconds(), "SECONDS", "end of the clip, for a vertical still"),
         option("--crop-track", text(), "FILE", "the clip's crop track (vertical still)"),
         option("--offset", seconds(), "SECONDS",
                "seconds into the clip; without it the best-framed of seven frames is chosen and judged"),
         option("--max-width", integer(1), "PIXELS", "largest width").byDefault("540"),
         option("--max-height", integer(1), "PIXELS", "largest height").byDefault("960")},
    .output = R"({"kind": "thumbnail"|"verticalStill"|"framedStill", "output", "bytes", "width", "height", "at" or "offsetSeconds", "framingIssue" (raw value or null), "framingWarning" when there is one})",
    .run = thumbnailCommand,
});

}  // namespace
}  // namespace kelvara::tool
