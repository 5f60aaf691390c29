#pragma once
// Internal: FFmpeg's native AAC-LC encoder, run side by side on worker threads, for the M4A and
// MP4 writers.
//
// - Input: interleaved PCM at the settings' rate and channel count, s16 or f32, any number of
//   frames per append.
// - One such encoder runs at a few dozen times real time, so the sound is cut into segments
//   encoded side by side, each with eight frames of the neighbouring sound before and after it;
//   only the packets decoding to the segment itself are kept, so the joins decode like one
//   continuous encoding (the encoders see the same sound around each join). At most `threads`
//   segments are in flight; append() waits for the oldest when that many are.
// - Packets reach the sink in order, on the thread that calls append()/finish(), with pts/dts
//   in timeBase() (1/sample rate). The first packets carry the encoder's priming (negative
//   pts); the MP4 muxers turn that into an edit list so decoding starts at sample 0.
// - One thread at a time. Errors: MediaError (invalidArgument for settings, encodeFailed or
//   unsupported for the encoder). The destructor waits for the worker threads.

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <span>
#include <vector>

#include "Platform/Media/AacFileWriter.h"
#include "Platform/Media/internal/FFmpeg.h"

namespace kelvara::platform::detail {

class AacEncoder {
 public:
  using PacketSink = std::function<void(AVPacket*)>;

  /// globalHeader: the container wants the codec configuration out of band (MP4 does).
  AacEncoder(const AacWriterSettings& settings, bool globalHeader);
  ~AacEncoder();
  AacEncoder(const AacEncoder&) = delete;
  AacEncoder& operator=(const AacEncoder&) = delete;

  /// The stream's codec parameters (configuration, priming), for the muxer.
  void fillParameters(AVCodecParameters* parameters) const;
  AVRational timeBase() const { return AVRational{1, settings_.sampleRate}; }
  int channels() const { return settings_.channels; }

  void append(std::span<const std::int16_t> interleaved, const PacketSink& sink);
  void append(std::span<const float> interleaved, const PacketSink& sink);
  /// Encodes the rest and hands over every remaining packet. Nothing may be appended after.
  void finish(const PacketSink& sink);
  /// Frames accepted so far.
  std::int64_t framesAccepted() const { return accepted_; }

 private:
  template <class T, class Convert>
  void appendSamples(std::span<const T> interleaved, Convert convert, const PacketSink& sink);
  std::int64_t bufferEnd() const;
  void dispatch(std::int64_t end, bool last, const PacketSink& sink);
  void writeOldest(const PacketSink& sink);
  void waitAll() noexcept;

  AacWriterSettings settings_;
  bool globalHeader_ = false;
  CodecContextPtr reference_;  // describes the stream: every segment encoder has its settings
  std::int64_t segmentSamples_ = 0;
  std::size_t maxInFlight_ = 1;
  // Input not yet handed to a segment, from global sample bufferStart_ on (planar).
  std::vector<std::vector<float>> buffer_;
  std::int64_t bufferStart_ = 0;
  std::int64_t nextSegmentStart_ = 0;
  bool firstSegment_ = true;
  bool finished_ = false;
  std::deque<std::future<std::vector<PacketPtr>>> inFlight_;  // in segment order
  std::int64_t accepted_ = 0;
};

}  // namespace kelvara::platform::detail
