#pragma once
// Helpers shared by the video engine tests.

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Log/Log.h"

namespace kelvara::testing {

/// The full messages of the captured entries of the "VideoEngine" category, in order.
std::vector<std::string> videoEngineMessages(const platform::LogCapture& capture);

/// The names of a folder's entries, sorted.
std::vector<std::string> folderNames(const std::filesystem::path& dir);

}  // namespace kelvara::testing
