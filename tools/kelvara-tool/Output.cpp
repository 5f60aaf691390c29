#include "tools/kelvara-tool/Output.h"

#include <cstdio>

namespace kelvara::tool {

void printJson(const platform::Json& value) {
  const std::string text = platform::json::write(value, /*pretty=*/true);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

platform::Json isoDate(const Date& date) { return date.databaseText(); }

}  // namespace kelvara::tool
