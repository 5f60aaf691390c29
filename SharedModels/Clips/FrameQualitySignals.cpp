/*
 * Hashes the same four signals that the defaulted operator== compares, so a set of signals can key
 * an unordered container.
 */
#include "SharedModels/Clips/FrameQualitySignals.h"

#include "SharedModels/Hashing.h"

std::size_t std::hash<kelvara::FrameQualitySignals>::operator()(const kelvara::FrameQualitySignals& value) const noexcept {
  kelvara::HashBuilder h;
  h.add(value.faceCount);
  h.add(value.bestFaceCaptureQuality);
  h.add(value.aestheticOverall);
  h.add(value.isUtility);
  return h.value();
}
