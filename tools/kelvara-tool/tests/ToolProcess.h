#pragma once
// Running kelvara-tool as a separate process, as people run it, and reading its output.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Platform/Json/Json.h"
#include "tests/support/Subprocess.h"

namespace kelvara::tool::test {

inline kelvara::testing::ProcessResult runTool(std::vector<std::string> args,
                                               const std::map<std::string, std::string>& environment = {}) {
  args.insert(args.begin(), KELVARA_TOOL_PATH);
  return kelvara::testing::runProcess(args, environment);
}

/// The JSON on stdout, checked to be in the tool's one output form: a single value,
/// pretty-printed with sorted keys, then a newline. A failed check records a test failure and
/// gives null.
inline platform::Json outputJson(const kelvara::testing::ProcessResult& r) {
  platform::Json value;
  try {
    value = platform::json::parse(r.out);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "stdout is not one JSON value (" << e.what() << "):\n" << r.out << "\nstderr:\n" << r.err;
    return nullptr;
  }
  EXPECT_EQ(r.out, platform::json::write(value, /*pretty=*/true) + "\n") << "not in the pretty, sorted form";
  return value;
}

/// True for "YYYY-MM-DDTHH:MM:SSZ".
inline bool isIsoDate(const platform::Json& value) {
  if (!value.is_string()) return false;
  const std::string& t = value.get_ref<const std::string&>();
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != shape.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (shape[i] == 'd' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != shape[i]) return false;
  }
  return true;
}

}  // namespace kelvara::tool::test
