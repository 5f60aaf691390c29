#pragma once
// Writes the sound of a video file (all audio tracks mixed) to a mono AAC file in an M4A
// container: 44 100 Hz, 128 kbit/s.
//
// Contract
// - Blocking; call it on a worker thread. Each call decodes to 16-bit mono PCM at 44 100 Hz
//   and re-encodes that stream (also when the source already is AAC mono 44.1 kHz), buffer by
//   buffer on the calling thread, and ends with exactly one outcome: it returns once the file is
//   complete, or throws.
// - With a time range only that part of the sound is written; the output begins with it at
//   time zero.
// - An existing destination file is removed before the new one is made. The new file is
//   written under a temporary name beside it and renamed on success, so a failed or cancelled
//   extraction leaves nothing at the destination (and no temporary file).
// - Cancellation: the calling task's cancellation (kelvara::currentStopToken()) is observed
//   before each buffer and during blocking reads; it ends the call with
//   AudioExtractionError::cancelled.
// - Errors: AudioExtractionError (noAudioTrack, readerInitFailed, writerInitFailed,
//   extractionFailed, cancelled); platform::MediaError when the source cannot be opened to
//   find its audio tracks; std::filesystem::filesystem_error when an existing destination
//   cannot be removed. A source without sound leaves the destination untouched.
// - Stateless: any number of extractions may run at once.

#include <filesystem>
#include <optional>

#include "Platform/Media/MediaTime.h"

namespace kelvara {

class AudioExtractor {
 public:
  void extractAudio(const std::filesystem::path& source, const std::filesystem::path& destination,
                    const std::optional<platform::MediaTimeRange>& timeRange = std::nullopt) const;
};

}  // namespace kelvara
