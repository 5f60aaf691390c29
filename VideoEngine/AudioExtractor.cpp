#include "VideoEngine/AudioExtractor.h"

#include <pthread.h>

#include <future>
#include <mutex>
#include <thread>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/AudioExtractionError.h"
#include "VideoEngine/VideoImporter.h"

namespace kelvara {
namespace {

constexpr int kSampleRate = 44100;
constexpr int kBitRate = 128000;

// The extraction's single outcome, delivered once by whichever path gets there first.
class CompletionGuard {
 public:
  std::future<void> future() { return promise_.get_future(); }
  void deliver(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (delivered_) return;
    delivered_ = true;
    if (error) promise_.set_exception(std::move(error));
    else promise_.set_value();
  }

 private:
  std::mutex mutex_;
  bool delivered_ = false;
  std::promise<void> promise_;
};

template <class E>
std::exception_ptr errorPtr(E e) {
  return std::make_exception_ptr(std::move(e));
}

// The copy step: pull one PCM buffer, hand it to the writer, until the end, a failure or a
// cancellation. The writer takes any amount at any time, so it is always "ready".
void copyLoop(platform::AudioReader& reader, platform::AacFileWriter& writer, const std::stop_token& stop,
              CompletionGuard& guard) {
  while (true) {
    if (stop.stop_requested()) {
      writer.cancel();
      guard.deliver(errorPtr(AudioExtractionError::cancelled()));
      return;
    }
    std::optional<platform::AudioChunk> chunk;
    try {
      chunk = reader.read();
    } catch (const CancellationError&) {
      writer.cancel();
      guard.deliver(errorPtr(AudioExtractionError::cancelled()));
      return;
    } catch (const std::exception& e) {
      writer.cancel();
      guard.deliver(errorPtr(AudioExtractionError::extractionFailed(std::string("Reader failed: ") + e.what())));
      return;
    }
    if (!chunk) {
      try {
        writer.finish();
        guard.deliver(nullptr);
      } catch (const std::exception& e) {
        guard.deliver(errorPtr(AudioExtractionError::extractionFailed(std::string("Writer failed: ") + e.what())));
      }
      return;
    }
    try {
      writer.append(chunk->s16());
    } catch (const std::exception& e) {
      writer.cancel();
      guard.deliver(errorPtr(AudioExtractionError::extractionFailed(std::string("Writer failed: ") + e.what())));
      return;
    }
  }
}

}  // namespace

void AudioExtractor::extractAudio(const std::filesystem::path& source, const std::filesystem::path& destination,
                                  const std::optional<platform::MediaTimeRange>& timeRange) const {
  const auto& log = KelvaraLog::videoEngine();
  const std::stop_token stop = currentStopToken();

  // Finding the tracks is quick and not cancellable; cancellation is observed from the reader on.
  const platform::AssetInfo asset = platform::probeAsset(source);
  if (asset.audioTracks.empty()) throw AudioExtractionError::noAudioTrack();
  log.info("Extracting audio: %ld track(s) from %{public}s", static_cast<long>(asset.audioTracks.size()),
           lastPathComponent(source));

  if (std::filesystem::exists(std::filesystem::symlink_status(destination))) std::filesystem::remove(destination);

  std::optional<platform::AudioReader> reader;
  try {
    reader.emplace(source,
                   platform::AudioReader::Options{.format = {kSampleRate, 1, platform::SampleFormat::s16},
                                                  .timeRange = timeRange,
                                                  .chunkFrames = 4096},
                   stop);
  } catch (const CancellationError&) {
    throw AudioExtractionError::cancelled();
  } catch (const std::exception& e) {
    throw AudioExtractionError::readerInitFailed(e.what());
  }

  std::optional<platform::AacFileWriter> writer;
  try {
    writer.emplace(destination, platform::AacWriterSettings{kSampleRate, 1, kBitRate});
  } catch (const std::exception& e) {
    throw AudioExtractionError::writerInitFailed(e.what());
  }

  // The extraction's own serial queue: one copy thread per call.
  CompletionGuard guard;
  auto outcome = guard.future();
  std::thread queue([&] {
    pthread_setname_np(pthread_self(), "audioextraction");
    try {
      copyLoop(*reader, *writer, stop, guard);
    } catch (...) {
      guard.deliver(std::current_exception());
    }
  });
  queue.join();
  outcome.get();  // rethrows the delivered error
  log.info("Audio extraction complete: %{public}s", lastPathComponent(destination));
}

}  // namespace kelvara
