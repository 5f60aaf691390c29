#pragma once
// The timing of one spoken word of a caption line: seconds of composition time during which it
// is spoken. Plain value.

#include <cstddef>
#include <functional>
#include <string>

namespace kelvara {

struct CaptionWordWindow {
  std::string text;  ///< the word as written in the caption line
  double start = 0;
  double end = 0;

  bool operator==(const CaptionWordWindow&) const = default;
};

}  // namespace kelvara

template <>
struct std::hash<kelvara::CaptionWordWindow> {
  std::size_t operator()(const kelvara::CaptionWordWindow& w) const noexcept {
    std::size_t h = std::hash<std::string>{}(w.text);
    h ^= std::hash<double>{}(w.start) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<double>{}(w.end) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};
