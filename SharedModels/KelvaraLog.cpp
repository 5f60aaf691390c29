/*
 * Hands out the module loggers, which differ only in category. Each accessor returns a reference
 * to its own static logger, so repeated calls give the same object.
 */
#include "SharedModels/KelvaraLog.h"

namespace kelvara::KelvaraLog {

// Function-local statics: initialised once, thread-safely, on first use.
const platform::Logger& sharedModels() {
  static const platform::Logger logger(subsystem, "SharedModels");
  return logger;
}
const platform::Logger& videoEngine() {
  static const platform::Logger logger(subsystem, "VideoEngine");
  return logger;
}
const platform::Logger& mlEngine() {
  static const platform::Logger logger(subsystem, "MLEngine");
  return logger;
}
const platform::Logger& pipelineKit() {
  static const platform::Logger logger(subsystem, "PipelineKit");
  return logger;
}
const platform::Logger& renderEngine() {
  static const platform::Logger logger(subsystem, "RenderEngine");
  return logger;
}
const platform::Logger& clientKit() {
  static const platform::Logger logger(subsystem, "ClientKit");
  return logger;
}
const platform::Logger& app() {
  static const platform::Logger logger(subsystem, "App");
  return logger;
}

// Unlike the accessors above, this builds a new logger on each call and returns it by value;
// nothing is cached, so two calls with one category give two objects.
platform::Logger makeLogger(std::string category) { return platform::Logger(subsystem, std::move(category)); }

}  // namespace kelvara::KelvaraLog
