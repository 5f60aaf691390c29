#include "VideoEngine/AudioExtractor.h"

#include <optional>
#include <stop_token>
#include <string>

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

// The copy step: pull one PCM buffer, hand it to the writer, until the end, a failure or a
// cancellation. The writer takes any amount at any time, so it is always "ready". Returns when the
// file is complete; on any other ending the writer is cancelled (its temporary file removed) and
// the error is thrown.
void copyLoop(platform::AudioReader& reader, platform::AacFileWriter& writer, const std::stop_token& stop) {
  while (true) {
    if (stop.stop_requested()) {
      writer.cancel();
      throw AudioExtractionError::cancelled();
    }
    std::optional<platform::AudioChunk> chunk;
    try {
      chunk = reader.read();
    } catch (const CancellationError&) {
      writer.cancel();
      throw AudioExtractionError::cancelled();
    } catch (const std::exception& e) {
      writer.cancel();
      throw AudioExtractionError::extractionFailed(std::string("Reader failed: ") + e.what());
    }
    if (!chunk) {
      try {
        writer.finish();
      } catch (const std::exception& e) {
        throw AudioExtractionError::extractionFailed(std::string("Writer failed: ") + e.what());
      }
      return;
    }
    try {
      writer.append(chunk->s16());
    } catch (const std::exception& e) {
      writer.cancel();
      throw AudioExtractionError::extractionFailed(std::string("Writer failed: ") + e.what());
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

  copyLoop(*reader, *writer, stop);
  log.info("Audio extraction complete: %{public}s", lastPathComponent(destination));
}

}  // namespace kelvara
