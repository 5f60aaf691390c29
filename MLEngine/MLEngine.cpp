/*
 * Supplies the module's one shared logger, held in a function-local static.
 */
#include "MLEngine/MLEngine.h"

#include "SharedModels/KelvaraLog.h"

namespace kelvara::MLEngine {

const platform::Logger& logger() {
  static const platform::Logger instance(KelvaraLog::subsystem, "MLEngine");
  return instance;
}

}  // namespace kelvara::MLEngine
