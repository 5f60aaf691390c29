#include "RenderEngine/Export/ExportSession.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <system_error>

#include <unistd.h>

#include "Platform/Concurrency/Concurrency.h"
#include "RenderEngine/Export/ExportError.h"
#include "RenderEngine/Export/internal/CompositionWriter.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

}  // namespace

struct ExportSession::Run {
  std::stop_source stop;
  std::atomic<std::int64_t> framesWritten{0};
  std::atomic<std::int64_t> framesTotal{0};
};

ExportSession::ExportSession() : ExportSession(Options{}) {}
ExportSession::ExportSession(Options options) : options_(std::move(options)) {}
ExportSession::~ExportSession() = default;

std::size_t ExportSession::workerCount(const Options& options) {
  if (options.workers > 0) return options.workers;
  // The encoder is the bottleneck; a few composing workers keep it fed.
  return std::clamp<std::size_t>(platform::usableProcessorCount() / 4, 2, 6);
}

std::size_t ExportSession::concurrentExports() {
  // Two clips side by side keep the processors busy through each clip's start and end, where one
  // encoder leaves most of them idle, but memory bounds them: a clip in flight at 1080 x 1920
  // holds about 0.85 GB (measured: x264 with its 40-frame lookahead and 8 frame threads about
  // 0.55, the source decoder and the frames in flight the rest), and a whole run, which holds
  // about 0.15 GB before its Render pass, is to stay under 1.5 GB: so one clip today. Two fit
  // once a clip holds under about 0.65 GB (lower kClipBytes then), and only within an eighth of
  // the computer's memory, as the speech decoders.
  constexpr std::uint64_t kClipBytes = 900ull << 20;      // one clip in flight at 1080 x 1920
  constexpr std::uint64_t kRenderBudget = 1350ull << 20;  // 1.5 GB less what the run holds before
  std::uint64_t byMemory = kRenderBudget / kClipBytes;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    byMemory = std::min(byMemory, static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 8 / kClipBytes);
  }
  const std::uint64_t byProcessors = platform::usableProcessorCount() >= 4 ? 2 : 1;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(std::min(byProcessors, byMemory), 1, 2));
}

int ExportSession::encoderThreadCount(const Options& options) {
  if (options.encoderThreads > 0) return options.encoderThreads;
  // The processors shared among the exports the configuration allows at once (never among those
  // that happen to run: x264's bits follow its thread count). Beyond 8 frame threads x264 at
  // 1080 x 1920 gains little and each holds about 24 MB more; its own choice (1.5 per processor,
  // 22 here) held 0.95 GB against 0.56 GB at 8.
  const auto shared = static_cast<unsigned>(platform::usableProcessorCount() / concurrentExports());
  return static_cast<int>(std::clamp<unsigned>(shared, 2, 8));
}

void ExportSession::exportAsset(const MediaComposition& asset, const VideoComposition& videoComposition,
                                const std::optional<AudioMix>& audioMix, const std::filesystem::path& outputURL,
                                const std::string& presetName, FileType fileType) {
  if (presetName != presetHighestQuality || fileType != FileType::mpeg4 ||
      !asset.firstTrack(CompositionMediaType::video) || videoComposition.instructions.empty() ||
      !videoComposition.customVideoCompositor)
    throw ExportError::sessionCreationFailed();

  auto run = std::make_shared<Run>();
  {
    std::lock_guard lock(mutex_);
    currentExport_ = run;
  }
  // The calling task's cancellation stops the export like cancel() does.
  std::stop_callback onTaskCancel(platform::currentStopToken(), [run] { run->stop.request_stop(); });
  auto clear = [&] {
    std::lock_guard lock(mutex_);
    if (currentExport_ == run) currentExport_.reset();
  };

  log().info("ExportSession: starting export to %s, preset=%s", outputURL.filename().string(), presetName);
  try {
    render_engine::CompositionWriteJob job;
    job.composition = &asset;
    job.videoComposition = &videoComposition;
    job.audioMix = audioMix ? &*audioMix : nullptr;
    job.output = outputURL;
    job.workers = workerCount(options_);
    job.x264Preset = options_.x264Preset;
    job.encoderThreads = encoderThreadCount(options_);
    job.stop = run->stop.get_token();
    job.framesWritten = &run->framesWritten;
    job.framesTotal = &run->framesTotal;
    render_engine::writeComposition(job);
  } catch (...) {
    clear();
    // A stop asked for by cancel() or the task may surface as another failure of the parts it
    // interrupted; it is a cancellation all the same.
    if (run->stop.stop_requested()) throw CancellationError();
    throw;
  }

  std::error_code ec;
  const bool exists = std::filesystem::exists(outputURL, ec);
  if (!exists) {
    clear();
    throw ExportError::outputFileNotCreated();
  }
  std::uintmax_t size = 0;
  try {
    size = std::filesystem::file_size(outputURL);
  } catch (...) {
    clear();
    throw;
  }
  if (size == 0) {
    clear();
    throw ExportError::outputFileNotCreated();
  }
  log().info("ExportSession: export completed, size=%lldKB", static_cast<long long>(size / 1024));
  clear();
}

void ExportSession::cancel() {
  std::shared_ptr<Run> run;
  {
    std::lock_guard lock(mutex_);
    run = currentExport_;
  }
  if (run) run->stop.request_stop();
  log().info("ExportSession: export cancelled");
}

float ExportSession::progress() const {
  std::lock_guard lock(mutex_);
  if (!currentExport_) return 0;
  const std::int64_t total = currentExport_->framesTotal.load();
  if (total <= 0) return 0;
  return static_cast<float>(currentExport_->framesWritten.load()) / static_cast<float>(total);
}

}  // namespace kelvara
