#include "Platform/Media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace kelvara::platform {
namespace {
std::string compose(const std::string& operation, int averror, const std::string& detail) {
  std::string text = operation;
  if (!detail.empty()) text += ": " + detail;
  if (averror != 0) text += ": " + averrorText(averror);
  return text;
}
}  // namespace

MediaError::MediaError(Kind kind, std::string operation, int averror, std::string detail)
    : std::runtime_error(compose(operation, averror, detail)), kind_(kind), averror_(averror), operation_(std::move(operation)) {}

std::string averrorText(int averror) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(averror, buffer, sizeof buffer) < 0) return "error " + std::to_string(averror);
  return buffer;
}

}  // namespace kelvara::platform
