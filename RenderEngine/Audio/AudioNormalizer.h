#pragma once
// Peak normalisation of a media file's first audio track to −1 dBFS, written as one-channel AAC:
// one gain for the whole file from its single largest sample magnitude (not loudness).
//
// Contract
// - normalize(source, output): decodes the first audio track twice as 32-bit float at its own
//   rate and channel count (once to find the peak over every channel, once to write), gain =
//   10^(−1/20) ÷ peak with no bound (quiet audio is raised, loud audio lowered), every sample
//   clamped to [−1, 1] after the gain. The written file is AAC-LC 48 kHz mono 128 kbit/s in an
//   M4A container: channels are mixed down by their mean (0.5·L + 0.5·R for stereo) after
//   resampling to 48 kHz, so a stereo source whose channels differ peaks at or below −1 dBFS.
// - The output is replaced only when the new file is complete (written under a temporary name
//   beside it and renamed): a failure or cancellation leaves no partial file and an existing
//   output untouched. silentAudio and noAudioTrack write nothing.
// - Errors: the source's loading error unchanged (MediaError openFailed …); noAudioTrack;
//   readerStartFailed when a decoder cannot start; silentAudio when the peak is not above 0;
//   writerStartFailed when the output cannot be started; writeFailed when encoding or writing
//   fails, or the second decode fails part-way. A first decode that fails part-way yields the
//   peak of what was read. Cancellation of the calling task: kelvara::CancellationError.
// - Stateless; blocking on the calling thread; calls at the same time share nothing.

#include <filesystem>

namespace kelvara {

class AudioNormalizer {
 public:
  /// 10^(−1/20): the amplitude of −1 dBFS.
  static constexpr double targetPeak = 0.8912509381337456;

  void normalize(const std::filesystem::path& sourceURL, const std::filesystem::path& outputURL) const;
  /// The linear peak (0 for digital silence, 1 full scale) of the first audio track. Throws
  /// noAudioTrack, readerStartFailed or the loading error; silence is no error here.
  float peakAmplitude(const std::filesystem::path& url) const;
  /// 20·log10(peak), or −infinity when the peak is not above 0.
  double peakLevelDBFS(const std::filesystem::path& url) const;
};

}  // namespace kelvara
