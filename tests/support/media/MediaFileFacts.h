#pragma once
// What libav reads back from a written media file, the way ffprobe would report it: for tests
// that check rendered and exported files without trusting the code that wrote them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvara::test {

struct StreamFacts {
  bool present = false;
  std::string codec;
  int profile = -99;  ///< libav's FF_PROFILE_* value
  std::string pixelFormat;
  int width = 0, height = 0;
  int frameRateNum = 0, frameRateDen = 1;  ///< average frame rate
  int primaries = 0, transfer = 0, matrix = 0, range = 0;  ///< libav's enum values
  int sampleRate = 0, channels = 0;
  std::int64_t packets = 0;
  double startSeconds = 0;     ///< NaN when the stream has none
  double durationSeconds = 0;  ///< NaN when the stream has none
};

struct FileFacts {
  bool opened = false;
  StreamFacts video, audio;  ///< the last stream of each kind
  int streams = 0;
  std::vector<std::string> topLevelBoxes;  ///< MP4 boxes in file order ("ftyp", "moov", "mdat", …)
};

/// Reads every packet; a file libav cannot open gives `opened == false` and nothing else.
FileFacts readFileFacts(const std::filesystem::path& path);

/// The top-level boxes of an MP4 file, in order (stops at a box that runs past the end).
std::vector<std::string> topLevelBoxes(const std::filesystem::path& path);

}  // namespace kelvara::test
