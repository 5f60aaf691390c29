/*
 * Levels a file's first audio track in two decoding passes: one finds the largest sample
 * magnitude, the other applies the gain derived from it, mixes down to mono and encodes AAC. The
 * channel count probed at the start feeds both passes, so the gain is applied to the same channels
 * that were measured. The peak queries run the first pass alone. Failures to start a reader or to
 * write become AudioNormalizerError, while a media error part-way through measuring keeps the peak
 * found so far.
 */
#include "RenderEngine/Audio/AudioNormalizer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "RenderEngine/Audio/AudioNormalizerError.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

using platform::AudioReader;
using platform::MediaError;

namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::renderEngine();
  return logger;
}

constexpr int kOutputRate = 48000;

struct SourceAudio {
  int sampleRate = 0;
  int channels = 0;
};

// Loads the file's tracks: the first audio track's format, or noAudioTrack.
SourceAudio firstAudioTrack(const std::filesystem::path& url) {
  const platform::AssetInfo info = platform::probeAsset(url, platform::currentStopToken());
  if (info.audioTracks.empty()) throw AudioNormalizerError::noAudioTrack();
  const auto& track = info.audioTracks.front();
  // A rate of 0 or less falls back to 48000. Holding channels to 1–8 means a reported 0 becomes 1,
  // so the division by the channel count in processAudio stays defined.
  return SourceAudio{track.sampleRate > 0 ? track.sampleRate : kOutputRate, std::clamp(track.channels, 1, 8)};
}

std::string describe(const std::exception& e) {
  std::string text = platform::localizedDescription(e);
  return text.empty() ? "unknown" : text;
}

AudioReader startReader(const std::filesystem::path& url, int rate, int channels) {
  AudioReader::Options options;
  options.format = platform::AudioFormat{rate, channels, platform::SampleFormat::f32};
  // Must pick the same track as firstAudioTrack, since the channel count passed in was read from
  // that one.
  options.tracks = AudioReader::Tracks::first;
  options.chunkFrames = 8192;
  try {
    return AudioReader(url, options, platform::currentStopToken());
  } catch (const MediaError& e) {
    // A missing track keeps its own error case; the other media errors become readerStartFailed
    // with the library's text.
    if (e.kind() == MediaError::Kind::noAudioTrack) throw AudioNormalizerError::noAudioTrack();
    throw AudioNormalizerError::readerStartFailed(describe(e));
  }
}

// The largest sample magnitude over every channel; a read that stops early gives the peak of
// what was read.
double measurePeak(const std::filesystem::path& url, const SourceAudio& audio) {
  AudioReader reader = startReader(url, audio.sampleRate, audio.channels);
  float peak = 0;
  try {
    while (auto chunk = reader.read()) {
      // std::max keeps its first argument when the comparison is false, so a NaN sample leaves the
      // peak as it was.
      for (const float x : chunk->f32()) peak = std::max(peak, std::abs(x));
    }
  } catch (const MediaError&) {
    // The peak of what could be read.
  }
  return peak;
}

void processAudio(const std::filesystem::path& url, const SourceAudio& audio, float gain,
                  const std::filesystem::path& outputURL) {
  AudioReader reader = startReader(url, kOutputRate, audio.channels);
  // Held in an optional so that creation has its own try block: a failure there is reported as
  // writerStartFailed, a later one as writeFailed.
  std::optional<platform::AacFileWriter> writer;
  try {
    writer.emplace(outputURL, platform::AacWriterSettings{.sampleRate = kOutputRate, .channels = 1, .bitRate = 128000});
  } catch (const std::exception& e) {
    throw AudioNormalizerError::writerStartFailed(describe(e));
  }
  std::vector<float> mono;
  const int channels = audio.channels;
  const float share = 1.0f / static_cast<float>(channels);
  try {
    while (auto chunk = reader.read()) {
      const auto samples = chunk->f32();
      mono.resize(static_cast<std::size_t>(chunk->frameCount));
      for (int i = 0; i < chunk->frameCount; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c) {
          // Clamped per channel before mixing, since resampling to 48 kHz can lift a sample above
          // the measured peak. With gain 2, stereo samples 0.4 and 0.2 become 0.8 and 0.4, and the
          // mono sample is their mean, 0.6.
          float x = samples[static_cast<std::size_t>(i) * channels + c] * gain;
          sum += std::clamp(x, -1.0f, 1.0f);
        }
        mono[static_cast<std::size_t>(i)] = std::clamp(sum * share, -1.0f, 1.0f);
      }
      writer->append(mono);
    }
    // Finishing stays inside the try so that a failure to complete the file also cancels the
    // writer and reports writeFailed.
    writer->finish();
  } catch (const std::exception& e) {
    writer->cancel();
    throw AudioNormalizerError::writeFailed(describe(e));
  }
  log().info("AudioNormalizer: normalized audio written to %s", outputURL.filename().string());
}

}  // namespace

void AudioNormalizer::normalize(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) const {
  const SourceAudio audio = firstAudioTrack(sourceURL);
  const double peak = measurePeak(sourceURL, audio);
  // Stops before the division, where a zero peak would give an infinite gain, and before a writer
  // exists.
  if (!(peak > 0)) throw AudioNormalizerError::silentAudio();
  // A peak of 0.5 gives 0.891 / 0.5, a gain of about 1.78; a full-scale peak of 1 gives 0.891 and
  // lowers the audio.
  const auto gain = static_cast<float>(targetPeak / peak);
  log().info("AudioNormalizer: peak=%.*f dBFS, gain=%.*fx, target=-1 dBFS", 1, 20 * std::log10(peak), 3,
             static_cast<double>(gain));
  processAudio(sourceURL, audio, gain, outputURL);
}

float AudioNormalizer::peakAmplitude(const std::filesystem::path& url) const {
  return static_cast<float>(measurePeak(url, firstAudioTrack(url)));
}

double AudioNormalizer::peakLevelDBFS(const std::filesystem::path& url) const {
  const double peak = peakAmplitude(url);
  if (!(peak > 0)) return -std::numeric_limits<double>::infinity();
  return 20 * std::log10(peak);
}

}  // namespace kelvara
