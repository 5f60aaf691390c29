#include "PipelineKit/PipelineProgress.h"

#include "Platform/Concurrency/Concurrency.h"
#include "PipelineKit/PipelineError.h"

namespace kelvara {

std::string progress::Failed::description() const { return describeError(error); }

std::string describeError(const std::exception_ptr& error) {
  if (!error) return "Unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const PipelineError& e) {
    return e.localizedDescription();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace kelvara
