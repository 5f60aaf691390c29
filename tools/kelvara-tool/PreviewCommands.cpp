// The clip editor's style previews as PNG files: a caption line in a caption style, and a tagline
// or title card in a card style, drawn exactly as the render engine burns them into clips.

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Graphics/ImageFiles.h"
#include "RenderEngine/Previews/CaptionTilePreview.h"
#include "RenderEngine/Previews/TaglineCardPreview.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "tools/kelvara-tool/Command.h"
#include "tools/kelvara-tool/Output.h"
#include "tools/kelvara-tool/ToolError.h"

namespace kelvara::tool {
namespace {

// Shared ending of both preview commands. The PNG is written before the JSON is printed, so a
// write that throws leaves no result on stdout claiming a file.
int written(const platform::graphics::Canvas& image, const std::string& path) {
  platform::graphics::writePng(image, path);
  // A relative --out is resolved against the current directory: "tile.png" given in /tmp is
  // reported as /tmp/tile.png.
  printJson({{"path", platform::files::displayPath(std::filesystem::absolute(path))},
             {"width", image.width()},
             {"height", image.height()}});
  return 0;
}

int captionCommand(const Invocation& in) {
  const auto preset = in.get<CaptionStylePreset>("--style");
  const auto language = in.get<ContentLanguage>("--language");
  // --highlight is the only value here read with find(): it has no default, so leaving it out
  // passes an empty optional. The others are required or defaulted, and get() relies on that.
  const auto tile = CaptionTilePreview::renderTile(in.get<std::string>("text"), in.find<std::string>("--highlight"),
                                                   TextStyle::captionPreset(preset, language), language, in.get<double>("--font-scale"),
                                                   in.get<double>("--scale"), in.get<std::string>("--accent"));
  // An empty result stops the command before written(), so the --out path is not touched.
  if (!tile) throw ToolError("No caption tile: nothing can be drawn at that size.");
  return written(*tile, in.get<std::string>("--out"));
}

// Draws either the stock swatch or a card with a chosen text, size or scale. Both routes fill
// `card` and share the same check and ending.
int cardCommand(const Invocation& in) {
  const auto style = in.get<TaglineCardStylePreset>("--style");
  const auto language = in.get<ContentLanguage>("--language");
  // The reference points into the Invocation's own map, which outlives this call.
  const auto& accent = in.get<std::string>("--accent");
  if (style == TaglineCardStylePreset::none) throw ToolError("The style none draws no card.");
  const auto text = in.find<std::string>("--text");
  // An empty --text is a given value and differs from leaving the option out, which selects the
  // sample title. Without this check the two would be hard to tell apart for the user.
  if (text && text->empty()) throw ToolError("An empty tagline draws no card.");
  // The swatch is used only when all four options are absent. has() is also true for a defaulted
  // option, so giving --font-scale, --width or --height a byDefault() in the table would make this
  // false on every run.
  const bool swatch = !text && !in.has("--font-scale") && !in.has("--width") && !in.has("--height");
  std::optional<platform::graphics::Canvas> card;
  if (swatch) {
    card = TaglineCardPreview::renderSample(style, accent, language);
  } else {
    // Each side falls back separately, and the fallback depends on whether a text was given.
    // --text alone gives 1080 by 1920; --width 300 without a text gives 300 by 960.
    const platform::graphics::Size size{double(in.find<std::int64_t>("--width").value_or(text ? 1080 : 540)),
                                        double(in.find<std::int64_t>("--height").value_or(text ? 1920 : 960))};
    // The sample title is reached here too, when no text is given but a size or scale is; then the
    // scale falls back to 1.
    card = TaglineCardPreview::render(text ? *text : std::string(TaglineCardPreview::sampleTitle(language)), style, accent, language,
                                      in.find<double>("--font-scale").value_or(1), size);
  }
  if (!card) throw ToolError("No card: nothing can be drawn in a frame of that size.");
  return written(*card, in.get<std::string>("--out"));
}

// Help text for both commands, which print the same three keys because both end in written().
const char* const kOutput = R"({"path": "/abs/tile.png", "width": W, "height": H})";

// Defaults are written as text and go through the option's own parser, so "2" reaches the handler
// as a double and "boldWord" as a CaptionStylePreset. A default the parser refuses would fail like
// a mistyped value.
KELVARA_TOOL_COMMAND({
    .name = "preview caption",
    .summary = "A caption line drawn in a caption style as the clip editor's preview tile, written as PNG",
    .parameters = {argument("text", "the caption line (drawn as plain text)"),
                   option("--style", choice<CaptionStylePreset>(), "STYLE", "the caption style").byDefault("boldWord"),
                   option("--language", choice<ContentLanguage>(), "LANGUAGE", "the spoken language (fonts, wrapping)").byDefault("english"),
                   option("--highlight", text(), "WORD", "the word to mark in the accent colour (not in plain styles)"),
                   option("--font-scale", positiveNumber(), "X", "the caption size scale").byDefault("1"),
                   option("--scale", positiveNumber(), "X", "device pixels per point of the screen").byDefault("2"),
                   option("--accent", text(), "HEX", "the accent colour, #RRGGBB").byDefault("#FFD700"),
                   option("--out", nonEmptyText(), "PATH", "the PNG file to write (replaced when complete)").required()},
    .output = kOutput,
    .run = captionCommand,
});

// The fallbacks of --font-scale, --width and --height appear only in their help texts, because the
// handler must see whether they were given. Change the numbers there and in cardCommand together.
KELVARA_TOOL_COMMAND({
    .name = "preview card",
    .summary = "A tagline or title card drawn in a card style into a transparent frame, written as PNG",
    .parameters = {option("--style", choice<TaglineCardStylePreset>(), "STYLE", "the card style").required(),
                   option("--text", text(), "TEXT", "the tagline; without it, the language's sample title (a style swatch)"),
                   option("--language", choice<ContentLanguage>(), "LANGUAGE", "the spoken language (fonts, sample title)").byDefault("english"),
                   option("--accent", text(), "HEX", "the accent colour, #RRGGBB").byDefault("#FFD700"),
                   option("--font-scale", positiveNumber(), "X", "the tagline size scale; default 1"),
                   option("--width", integer(1), "PIXELS", "frame width; default 1080, or 540 for a swatch"),
                   option("--height", integer(1), "PIXELS", "frame height; default 1920, or 960 for a swatch"),
                   option("--out", nonEmptyText(), "PATH", "the PNG file to write (replaced when complete)").required()},
    .output = kOutput,
    .run = cardCommand,
});

}  // namespace
}  // namespace kelvara::tool
