/*
 * Reads a clip's crop track from disk and turns its frame-numbered keyframes into a CropTransform
 * keyed by media time. Loading does not check the frame rate; that happens when a transform is
 * requested, so a tracker can exist for a track that cannot give one.
 */
#include "RenderEngine/Compositing/CropTracker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"

namespace kelvara {

CropTrackError::CropTrackError(double sourceFPS) : sourceFPS_(sourceFPS) {
  // The %g format keeps any double short, so the buffer holds the whole message, and snprintf
  // bounds the write regardless.
  char buf[96];
  std::snprintf(buf, sizeof buf, "CropTrackError.unusableFrameRate(sourceFPS: %g)", sourceFPS);
  what_ = buf;
}

std::string CropTrackError::localizedDescription() const {
  return "This clip’s framing data is damaged. Process the video again to make it anew.";
}

CropTracker CropTracker::contentsOf(const std::filesystem::path& url) {
  // A file beyond what any clip's track can hold is refused unread, as an unreadable track.
  const std::string bytes = platform::files::readFile(url, CropTrack::maxFileBytes);
  return CropTracker(CropTrack::fromJson(platform::json::parse(bytes)));
}

CropTransform CropTracker::cropTransform(int outputWidth, int outputHeight) const {
  // The range test below is written with negated comparisons so that NaN, which fails every
  // ordering, is refused too.
  const double fps = cropTrack_.sourceFPS;
  // trunc(fps) must be a usable timescale: at least 1, within 32 bits.
  if (!(fps >= 1) || !(fps < static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1)) throw CropTrackError(fps);
  // Dropping the fraction turns 29.97 into 29, so frame 58 lies at 58/29 = 2 s.
  const auto timescale = static_cast<std::int32_t>(std::trunc(fps));
  std::vector<CropTransform::Keyframe> keyframes;
  keyframes.reserve(cropTrack_.keyframes.size());
  for (const CropKeyframe& k : cropTrack_.keyframes)
    keyframes.push_back(CropTransform::Keyframe{platform::MediaTime(k.frame, timescale), k.centerX});
  // Limits a 64-bit size to what an int can hold before narrowing: −5 becomes 0, and a value above
  // the int maximum becomes that maximum.
  const auto clampSize = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
  };
  return CropTransform(outputWidth, outputHeight, clampSize(cropTrack_.sourceWidth), clampSize(cropTrack_.sourceHeight),
                       CropTransform::defaultExtraScale, std::move(keyframes));
}

}  // namespace kelvara
