/*
 * Collects what tests compare: log messages of one category and the names in a folder.
 */
#include "VideoEngine/tests/VideoEngineTestSupport.h"

#include <algorithm>

namespace kelvara::testing {

std::vector<std::string> videoEngineMessages(const platform::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& e : capture.entries())
    if (e.category == "VideoEngine") out.push_back(e.message);
  return out;
}

std::vector<std::string> folderNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  // Directory iteration has no specified order, so without sorting two listings of an unchanged
  // folder could differ.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvara::testing
