#include "RenderEngine/Export/ExportSession.h"

#include <algorithm>
#include <functional>
#include <stop_token>
#include <system_error>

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

int ExportSession::encoderThreadCount(const Options& options) {
  if (options.encoderThreads > 0) return options.encoderThreads;
  // Half the processors, so that two clips encode side by side (the Render pass runs two at
  // once) and keep every processor busy through each clip's start and end, where one encoder
  // leaves most of them idle. Beyond 8 frame threads x264 at 1080 x 1920 gains little, and each
  // one holds about 24 MB more; x264's own choice (1.5 per processor: 22 here) held 0.95 GB.
  return static_cast<int>(std::clamp<unsigned>(platform::usableProcessorCount() / 2, 2, 8));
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
