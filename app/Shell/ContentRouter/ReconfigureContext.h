#pragma once
// A request to show a video's options page again instead of its clip list: `analyze` shows the
// re-analysis page, `restyle` the restyle panel. Plain value.

#include "SharedModels/Identifiers.h"
#include "app/Shell/ContentRouter/ProcessingStartMode.h"

namespace kelvara {

struct ReconfigureContext {
  VideoID videoId;
  ProcessingStartMode mode = ProcessingStartMode::analyze;
  bool operator==(const ReconfigureContext&) const = default;
};

}  // namespace kelvara
