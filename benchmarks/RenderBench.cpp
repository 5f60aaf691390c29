// The clip renderer against a bare encode: a 60 s clip of a 1080p source (with a 3 s cold open,
// captions every two seconds with word marking and a tagline card) rendered by the render
// engine, and in the same run the same 60 s of the source encoded by the ffmpeg command doing
// only crop + scale to 1080×1920 with the same x264 preset and quality (CRF 18) and the same
// sound format (AAC 48 kHz mono). Each runs in a child process of its own, so the peak memory
// (maximum resident set) is that run's alone; a 20 s clip is rendered too, to show that memory
// does not grow with the clip's length.
//
//   render_bench            presets from KELVARA_BENCH_PRESETS (default "medium,veryfast")
//
// Reported per preset: seconds, output frames per second, the ratio renderer / ffmpeg (target
// ≥ 0.9) and the peak memory in MB. The overlays are the render engine's own when this build has
// them, else stand-ins drawn the same way (Pango text into cached patches).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/FontCatalog.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Platform/Graphics/ShrinkToFit.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Media/MediaAsset.h"
#include "RenderEngine/RenderEngineService.h"
#include "benchmarks/BenchFixtures.h"

#if __has_include("RenderEngine/Overlays/SubtitleOverlay.h")
#define KELVARA_BENCH_REAL_OVERLAYS 1
#endif

extern char** environ;

namespace {

using namespace kelvara;
using platform::MediaTime;
namespace gfx = platform::graphics;

const char* kLines[] = {"And that is exactly why nobody ever tells you this", "The first thing you notice is the silence",
                        "We tried it three times before it finally worked", "Most people give up right before it pays off",
                        "So here is what I actually do every single morning"};

// Caption lines every two seconds from the clip's start, one token per word.
std::vector<TranscriptSegment> captions(double clipStart, double length) {
  std::vector<TranscriptSegment> out;
  for (int i = 0; i * 2.0 < length; ++i) {
    TranscriptSegment s;
    s.startTime = clipStart + i * 2.0;
    s.endTime = s.startTime + 1.9;
    s.text = kLines[i % 5];
    std::istringstream words(s.text);
    std::vector<std::string> list;
    for (std::string w; words >> w;) list.push_back(w);
    for (std::size_t k = 0; k < list.size(); ++k) {
      const double a = s.startTime + 1.9 * k / list.size(), b = s.startTime + 1.9 * (k + 1) / list.size();
      s.tokens.push_back(TranscriptToken{list[k], a, b});
    }
    out.push_back(std::move(s));
  }
  return out;
}

#ifndef KELVARA_BENCH_REAL_OVERLAYS
// Stand-ins: a caption drawn once per marked word into a patch of its band, a card drawn once,
// and the cold open's two bars; all composited patch-wise, as the engine's overlays are.
class BenchCaption final : public OverlayRenderable {
 public:
  BenchCaption(std::string text, std::vector<std::pair<double, double>> words) : text_(std::move(text)), words_(std::move(words)) {}
  void composite(MediaTime t, gfx::Canvas& frame) const override {
    const double s = t.seconds();
    int marked = -1;
    for (std::size_t i = 0; i < words_.size(); ++i)
      if (words_[i].first <= s && s < words_[i].second) marked = static_cast<int>(i);
    std::shared_ptr<const gfx::Canvas> patch;
    {
      std::lock_guard lock(mutex_);
      auto it = cache_.find(marked);
      if (it == cache_.end()) {
        if (cache_.size() >= 4) cache_.erase(cache_.begin());  // a line's states pass; keep a few
        it = cache_.emplace(marked, draw(marked)).first;
      }
      patch = it->second;
    }
    frame.compositeOver(*patch, 0, 1920 - 400);
  }

 private:
  std::shared_ptr<const gfx::Canvas> draw(int marked) const {
    gfx::AttributedText a;
    a.text = text_;
    a.font = gfx::FontCatalog::shared().resolve("Helvetica-Bold", "Helvetica-Bold");
    a.color = gfx::Color::white();
    a.languageTag = "en";
    a.paragraph = gfx::ParagraphStyle{gfx::LineBreakMode::byWordWrapping, gfx::TextAlignment::center, 0};
    if (marked >= 0) {
      std::size_t start = 0;
      for (int i = 0; i <= marked; ++i) {
        start = a.text.find_first_not_of(' ', start);
        const std::size_t end = std::min(a.text.find(' ', start), a.text.size());
        if (i == marked) a.colorRanges.push_back(gfx::ColorRange{start, end, gfx::Color{1, 0.84, 0, 1}});
        start = end;
      }
    }
    const double width = 0.9 * 1080 - 48;
    a.fontSize = gfx::shrinkTextToFit(a, 52, width, 2 * 1.4);
    const gfx::TextLayout layout(a, gfx::TextConstraints{width, a.fontSize * 2 * 1.4});
    auto patch = std::make_shared<gfx::Canvas>(1080, 400);
    const gfx::Size size = layout.suggestedSize();
    const gfx::Rect box{(1080 - (std::ceil(size.width) + 48)) / 2, 110, std::ceil(size.width) + 48, std::ceil(size.height) + 32};
    gfx::GraphicsContext g(*patch, gfx::FrameRegion{0, 1920 - 400, 1920});
    g.setShadow(gfx::Shadow{0, -2, 5, gfx::Color::black(0.5)});
    g.strokeText(layout, gfx::Rect{box.x + 24, box.y + 16, size.width, size.height}, 0.24 * a.fontSize, gfx::Color::black());
    g.clearShadow();
    g.drawText(layout, gfx::Rect{box.x + 24, box.y + 16, size.width, size.height});
    return patch;
  }

  std::string text_;
  std::vector<std::pair<double, double>> words_;
  mutable std::mutex mutex_;
  mutable std::map<int, std::shared_ptr<const gfx::Canvas>> cache_;
};

class BenchCard final : public OverlayRenderable {
 public:
  explicit BenchCard(std::string text) {
    gfx::AttributedText a;
    a.text = std::move(text);
    a.font = gfx::FontCatalog::shared().resolve("Helvetica-Bold", "Helvetica-Bold");
    a.color = gfx::Color::fromBytes(0x0B, 0x0B, 0x0B);
    a.paragraph = gfx::ParagraphStyle{gfx::LineBreakMode::byWordWrapping, gfx::TextAlignment::center, 1.15};
    a.fontSize = gfx::shrinkTextToFit(a, 46, 0.85 * 1080 - 72, 2 * 1.15);
    const gfx::TextLayout layout(a, gfx::TextConstraints{0.85 * 1080 - 72, a.fontSize * 2 * 1.15});
    const gfx::Size s = layout.suggestedSize();
    const double w = std::min(0.85 * 1080, 72 + std::ceil(s.width)), h = 48 + std::min(a.fontSize * 2.3, std::ceil(s.height));
    const gfx::Rect card{(1080 - w) / 2, 1920 - 120 - h, w, h};
    patch_ = std::make_shared<gfx::Canvas>(1080, 500);
    gfx::GraphicsContext g(*patch_, gfx::FrameRegion{0, 0, 1920});
    g.save();
    g.setShadow(gfx::Shadow{0, -8, 32, gfx::Color::black(0.25)});
    g.fill(gfx::RoundedRect{card, 24}, gfx::Color::white(242.0 / 255));
    g.restore();
    g.drawText(layout, gfx::Rect{card.x + 36, card.y + 24, s.width, s.height});
  }
  void composite(MediaTime, gfx::Canvas& frame) const override { frame.compositeOver(*patch_, 0, 0); }

 private:
  std::shared_ptr<gfx::Canvas> patch_;
};

class BenchBars final : public OverlayRenderable {
 public:
  BenchBars() : bar_(1080, 154) {
    for (int row = 0; row < 154; ++row)
      for (int x = 0; x < 1080; ++x) bar_.setPixel(x, row, {10, 10, 10, 255});
  }
  void composite(MediaTime, gfx::Canvas& frame) const override {
    frame.compositeOver(bar_, 0, 0);
    frame.compositeOver(bar_, 0, 1920 - 154);
  }

 private:
  gfx::Canvas bar_;
};

std::vector<OverlayTimelineEntry> benchEntries(const std::vector<Tagline>& taglines, const std::optional<ColdOpen>& coldOpen,
                                               const std::vector<TranscriptSegment>& segments, double clipStart,
                                               MediaTime duration, const RenderClipOptions&) {
  std::vector<OverlayTimelineEntry> out;
  const double c = coldOpen ? coldOpen->endSeconds - coldOpen->startSeconds : 0;
  const MediaTime b = MediaTime::fromSeconds(c, 600);
  if (coldOpen) out.push_back({std::make_shared<BenchBars>(), MediaTime(0, 600), b});
  if (!taglines.empty()) out.push_back({std::make_shared<BenchCard>(taglines[0].text), b, duration});
  for (const auto& s : segments) {
    std::vector<std::pair<double, double>> words;
    for (const auto& t : s.tokens) words.emplace_back(t.startTime - clipStart + c, t.endTime - clipStart + c);
    out.push_back({std::make_shared<BenchCaption>(s.text, words), MediaTime::fromSeconds(s.startTime - clipStart + c, 600),
                   MediaTime::fromSeconds(s.endTime - clipStart + c, 600)});
  }
  return out;
}
#endif

struct RunResult {
  bool ok = false;
  double seconds = 0;
  double peakMB = 0;
};

// Runs fn in a child process; its wall time and maximum resident set.
template <class F>
RunResult inChild(F&& fn) {
  std::fflush(nullptr);  // the child must not print the parent's buffered output again
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "render_bench: %s\n", e.what());
      status = 1;
    } catch (...) {
      status = 1;
    }
    ::_exit(status);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  RunResult r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

RunResult ffmpegEncode(const std::filesystem::path& source, double start, double length, const std::string& preset,
                       const std::filesystem::path& out) {
  // The centred 9:16 window of a 1920×1080 source at the renderer's extra scale: 578×1028.
  std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                "-ss", std::to_string(start), "-t", std::to_string(length), "-i", source.string(),
                                "-vf", "crop=578:1028,scale=1080:1920:flags=bicubic",
                                "-c:v", "libx264", "-preset", preset, "-crf", "18", "-profile:v", "high",
                                "-pix_fmt", "yuv420p", "-r", "30",
                                "-c:a", "aac", "-b:a", "128k", "-ar", "48000", "-ac", "1",
                                "-movflags", "+faststart", out.string()};
  return inChild([&] {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
      throw std::runtime_error("cannot run ffmpeg");
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("ffmpeg failed");
  });
}

RunResult render(const std::filesystem::path& source, double start, double length, const std::string& preset,
                 const std::filesystem::path& out) {
  return inChild([&] {
    RenderEngineService::Options options;
#ifndef KELVARA_BENCH_REAL_OVERLAYS
    options.overlayEntries = benchEntries;
#endif
    options.exportOptions.x264Preset = preset;
    RenderClipOptions look;
    look.enableColdOpen = true;
    look.watermarkText = "@kelvara";
    // A 3 s cold open from inside the clip, in front of it.
    const double quote = start + length / 2;
    RenderEngineService(options).renderClip(source, start, start + length - 3,
                                            {Tagline{"The one habit that changed how I work", true}},
                                            ColdOpen{"", quote, quote + 3}, captions(start, length - 3), std::nullopt,
                                            std::nullopt, look, out);
  });
}

}  // namespace

int main() {
  const auto source = kelvara::bench::fixture("bench-talking-head-60s.mp4");
  if (!std::filesystem::exists(source)) {
    std::fprintf(stderr, "render_bench: fixture missing: %s (run tests/fixtures/make-fixtures)\n", source.c_str());
    return 0;
  }
  const char* env = std::getenv("KELVARA_BENCH_PRESETS");
  std::vector<std::string> presets;
  std::istringstream list(env && *env ? env : "medium,veryfast");
  for (std::string p; std::getline(list, p, ',');) presets.push_back(p);
  const auto dir = std::filesystem::temp_directory_path() / ("kelvara-render-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
#ifdef KELVARA_BENCH_REAL_OVERLAYS
  std::printf("overlays: the render engine's own\n");
#else
  std::printf("overlays: stand-ins (Pango captions per marked word, a card, cold-open bars; cached patches)\n");
#endif
  std::printf("%-9s %-26s %8s %8s %8s %9s\n", "preset", "run", "seconds", "fps", "ratio", "peak MB");
  bool allOk = true;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const auto& preset = presets[i];
    const RunResult bare = ffmpegEncode(source, 0, 60, preset, dir / "ffmpeg.mp4");
    const RunResult ours = render(source, 0, 60, preset, dir / "render60.mp4");
    const double bareFps = 1800 / bare.seconds, ourFps = 1800 / ours.seconds;
    std::printf("%-9s %-26s %8.1f %8.1f %8s %9.0f%s\n", preset.c_str(), "ffmpeg crop+scale, 60 s", bare.seconds, bareFps, "",
                bare.peakMB, bare.ok ? "" : "  FAILED");
    std::printf("%-9s %-26s %8.1f %8.1f %8.2f %9.0f%s\n", preset.c_str(), "renderer, 60 s clip", ours.seconds, ourFps,
                ourFps / bareFps, ours.peakMB, ours.ok ? "" : "  FAILED");
    allOk = allOk && bare.ok && ours.ok;
    if (i == 0) {
      const RunResult shorter = render(source, 0, 20, preset, dir / "render20.mp4");
      std::printf("%-9s %-26s %8.1f %8.1f %8s %9.0f%s\n", preset.c_str(), "renderer, 20 s clip", shorter.seconds,
                  600 / shorter.seconds, "", shorter.peakMB, shorter.ok ? "" : "  FAILED");
      allOk = allOk && shorter.ok;
    }
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return allOk ? 0 : 1;
}
