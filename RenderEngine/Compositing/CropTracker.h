#pragma once
// Turns a clip's crop track ("crop_track_<clip>.json", written by the analysis passes) into the
// crop transform of its render and stills.
//
// Of the track only sourceWidth, sourceHeight, sourceFPS and each keyframe's frame and centerX
// are read. Keyframe frame n lies at n / trunc(sourceFPS) seconds of clip time (a rate just under
// 30 counts in 29ths).
//
// Errors: the file-read error (std::system_error; EFBIG for a file larger than
// CropTrack::maxFileBytes, which is not read at all) or the strict JSON decoding error
// (platform::JsonError) of the whole file, unchanged. A track whose rate cannot count frames
// (below 1, or beyond a 32-bit count) decodes, but cropTransform() throws CropTrackError for it.
// An immutable value.

#include <filesystem>

#include "Platform/Errors/Errors.h"
#include "RenderEngine/Compositing/CropTransform.h"
#include "SharedModels/Clips/CropTrack.h"

namespace kelvara {

/// A crop track that decodes but cannot place its keyframes in time.
class CropTrackError : public LocalizedError {
 public:
  explicit CropTrackError(double sourceFPS);
  double sourceFPS() const { return sourceFPS_; }
  std::string localizedDescription() const override;
  std::string errorDomain() const override { return "RenderEngine.CropTrackError"; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  double sourceFPS_;
  std::string what_;
};

class CropTracker {
 public:
  explicit CropTracker(CropTrack cropTrack) : cropTrack_(std::move(cropTrack)) {}
  /// Reads and decodes the whole file, at most CropTrack::maxFileBytes (see the header comment
  /// for its errors).
  static CropTracker contentsOf(const std::filesystem::path& url);

  const CropTrack& cropTrack() const { return cropTrack_; }

  /// Keyframes at frame / trunc(sourceFPS) s, the track's source size, extra scale 1.05.
  CropTransform cropTransform(int outputWidth, int outputHeight) const;

 private:
  CropTrack cropTrack_;
};

}  // namespace kelvara
