/*
 * Turns a command's result into one write on stdout, and a failure into a stderr line plus a log
 * entry. The JSON text is complete before the first byte goes out, so a value that cannot be
 * written leaves stdout empty.
 */
#include "tools/kelvara-tool/Output.h"

#include <cstdio>

#include "Platform/Errors/Errors.h"
#include "Platform/Log/Log.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara::tool {

void printJson(const platform::Json& value) {
  const std::string text = platform::json::write(value, /*pretty=*/true);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

platform::Json isoDate(const Date& date) { return date.databaseText(); }

void printStderrLine(std::string_view line) { platform::writeStandardErrorLine(line); }

void reportFailure(const std::string& command, const std::exception_ptr& error) {
  printStderrLine(platform::localizedDescription(error));
  // Stays the logged detail when the pointer is null or the exception is not a std::exception.
  std::string detail = "cancelled";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    detail = e.what();
  } catch (...) {
  }
  static const platform::Logger logger = KelvaraLog::makeLogger("Tool");
  logger.error("%{public}s failed: %{public}s", command, detail);
}

}  // namespace kelvara::tool
