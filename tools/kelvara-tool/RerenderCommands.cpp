// Rendering an analysed video's clips from the command line through the real render engine: the
// Render step of a run over every clip, and the single-clip re-render of one edited clip.

#include <any>
#include <cstdio>
#include <string>

#include "PipelineKit/Analysis/FinishVideo.h"
#include "SharedModels/Identifiers.h"
#include "tools/kelvara-tool/CloudOptions.h"
#include "tools/kelvara-tool/CoreServices.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/FinishingOptions.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/StyleOptions.h"

namespace kelvara::tool {
namespace {

using platform::Json;

// Builds the whole look from the command line, hands it to renderVideoClips for every clip, and
// prints one entry per result. The options read with `get` rely on the defaults given in the
// command's registration below, while `--watermark` and `--run-id` may be absent and are read with
// `find`.
int renderClipsCommand(const Invocation& in) {
  const auto core = coreContainer(in);
  const auto services = core->finishingServices();
  const LibraryVideo video = libraryVideo(in, services);
  RenderOptions options;
  options.outputWidth = 1080;
  options.outputHeight = 1920;
  options.fps = 30;
  options.captionStyle = in.get<CaptionStylePreset>("--style");
  // `--no-card` is tested first because `--card` has a default and so cannot say "no card" by
  // being absent. With `--card titleCardWhite --no-card` the style is therefore `none`.
  options.taglineCardStyle = in.has("--no-card") ? TaglineCardStylePreset::none : in.get<TaglineCardStylePreset>("--card");
  options.watermarkText = in.find<std::string>("--watermark");
  options.accentPalette = in.get<AccentPalette>("--accent");
  options.coldOpenEnabled = !in.has("--no-hook");
  options.captionFontScale = in.get<double>("--caption-scale");
  options.taglineFontScale = in.get<double>("--tagline-scale");
  // Only a reference is kept here, so `core` has to stay alive until the render call has returned.
  RenderProviding& renderer = *core->renderer();
  // Without `--run-id` each invocation gets a fresh random id; passing one lets the caller choose
  // the id the render runs under.
  const std::string runId = in.find<std::string>("--run-id").value_or(JobID::random().uuidString());
  const auto results = renderVideoClips(video, services, renderer, options, runId);

  Json clips = Json::array();
  std::size_t failed = 0;
  for (const auto& r : results) {
    clips.push_back(renderResultJson(r));
    failed += r.success ? 0 : 1;
  }
  // Printed before the exit status is decided, so a partly failed render still reports every clip,
  // the failed ones included, on stdout.
  printJson(Json{{"videoId", video.id.uuidString()},
                 {"settings", platform::files::displayPath(
                                  services.artifactStore.url(ArtifactStore::FileName::renderSettings, video.id))},
                 {"clips", clips}});
  // With 10 results of which 2 failed, stderr gets "2 of 10 clips failed to render" and the status
  // is 1. An empty result list counts no failures, so it prints an empty `clips` array and gives
  // 0.
  if (failed == 0) return 0;
  std::fprintf(stderr, "%zu of %zu clips failed to render\n", failed, results.size());
  return 1;
}

// Collects the options into a ClipEdit for one clip. Style and scale options that were not given
// stay empty instead of taking a default, which keeps "not edited" distinct from a chosen value,
// so the project's look can apply there.
int rerenderCommand(const Invocation& in) {
  const auto core = coreContainer(in);
  const auto services = core->finishingServices();
  const LibraryVideo video = libraryVideo(in, services);
  ClipEdit edit;
  // The index counts from zero: leaving the option out gives 0, the first tagline, and
  // `--tagline-index 1` means the second.
  edit.taglineIndex = in.find<std::int64_t>("--tagline-index").value_or(0);
  edit.taglineText = in.find<std::string>("--tagline");
  // The flags are negative and the fields positive, so a flag left out means enabled.
  edit.captionsEnabled = !in.has("--no-captions");
  // Unlike in render-clips, switching the card off leaves the style alone: the two travel in
  // separate fields, and `--card` may be given alongside `--no-card`.
  edit.taglineEnabled = !in.has("--no-card");
  edit.introEnabled = !in.has("--no-hook");
  edit.taglineStyle = in.find<TaglineCardStylePreset>("--card");
  edit.taglineFontScale = in.find<double>("--tagline-scale");
  edit.captionStyle = in.find<CaptionStylePreset>("--style");
  edit.captionFontScale = in.find<double>("--caption-scale");
  RenderProviding& renderer = *core->renderer();
  // The parsed id is dereferenced without a test, relying on the `uuid()` check in the
  // registration of `clipId`. Loosening that check means handling a failed parse here.
  const auto result = rerenderVideoClip(video, *ClipID::parse(in.get<std::string>("clipId")), edit, services, renderer);
  Json out = renderResultJson(result);
  // The clip's JSON comes from the helper render-clips also uses, where the video id stands once
  // beside the list, so it is added here.
  out["videoId"] = video.id.uuidString();
  printJson(out);
  return 0;
}

// The option names must match the strings the handler looks up. Dropping a `byDefault` here would
// leave the handler's matching `get` without a value when the option is omitted.
KELVARA_TOOL_COMMAND({
    .name = "render-clips",
    .summary = "Render every clip of an analysed video as a run's Render step does (its captions first; records the look "
               "in render_settings.json)",
    .parameters = {videoIdArgument(),
                   option("--style", choice<CaptionStylePreset>(), "STYLE", "caption style").byDefault("boldWord"),
                   option("--card", choice<TaglineCardStylePreset>(), "STYLE", "tagline card style").byDefault("titleCardWhite"),
                   flag("--no-card", "no tagline card"),
                   flag("--no-hook", "no hook teaser (cold open)"),
                   option("--watermark", nonEmptyText(), "TEXT", "watermark text"),
                   option("--accent", accentPalette(), "PALETTE", "accent colours").byDefault("gold"),
                   option("--caption-scale", positiveNumber(), "FACTOR", "caption text size factor").byDefault("1"),
                   option("--tagline-scale", positiveNumber(), "FACTOR", "tagline card text size factor").byDefault("1"),
                   runIdOption(), keychainServiceOption()},
    .output = R"({"videoId": ID, "settings": PATH, "clips": [{"clipId", "success", "videoPath", "thumbnailPath", )"
              R"("framingIssue", "error"}, …]} (status 1 when a clip failed))",
    .run = renderClipsCommand,
});

// The style and scale options deliberately carry no `byDefault`, unlike those of render-clips: a
// default would look like an edit and override the project's look.
KELVARA_TOOL_COMMAND({
    .name = "rerender",
    .summary = "Render one clip of an analysed video again with the clip's own edits over the project's look "
               "(render_settings.json, left unchanged)",
    .parameters = {videoIdArgument(), argument("clipId", "the clip's id", uuid()),
                   option("--style", choice<CaptionStylePreset>(), "STYLE", "the clip's caption style"),
                   option("--tagline", text(), "TEXT", "the clip's tagline wording"),
                   option("--tagline-index", integer(0), "N", "which of the clip's taglines (0 = the first)"),
                   option("--card", choice<TaglineCardStylePreset>(), "STYLE", "the clip's tagline card style"),
                   flag("--no-card", "no tagline card for this clip"),
                   flag("--no-captions", "no captions for this clip"),
                   flag("--no-hook", "no hook teaser for this clip"),
                   option("--caption-scale", positiveNumber(), "FACTOR", "the clip's caption text size factor"),
                   option("--tagline-scale", positiveNumber(), "FACTOR", "the clip's tagline card text size factor"),
                   keychainServiceOption()},
    .output = R"({"videoId": ID, "clipId": ID, "success": true, "videoPath": PATH, "thumbnailPath": PATH or null, )"
              R"("framingIssue": ISSUE or null, "error": null})",
    .run = rerenderCommand,
});

}  // namespace
}  // namespace kelvara::tool
