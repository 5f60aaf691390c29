// Every committed corpus file through its harness, in the ordinary (sanitized) test build: the
// seeds and every reproducer of a fixed finding stay fixed without clang or a fuzzing run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/Harness.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::fuzz {
namespace {

namespace fs = std::filesystem;

fs::path corpusFolder(std::string_view harness) { return testing::sourceDir() / "fuzz" / "corpus" / harness; }

std::vector<fs::path> corpusFiles(std::string_view harness) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(corpusFolder(harness)))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// Names the harness in test output.
void PrintTo(const Harness& harness, std::ostream* os) { *os << harness.name; }

namespace {

class CorpusReplay : public ::testing::TestWithParam<Harness> {};

TEST_P(CorpusReplay, EveryFileIsReadAsDocumented) {
  const Harness& harness = GetParam();
  ASSERT_TRUE(fs::is_directory(corpusFolder(harness.name))) << "no corpus for " << harness.name;
  const auto files = corpusFiles(harness.name);
  EXPECT_FALSE(files.empty()) << "empty corpus for " << harness.name;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto bytes = readBytes(file);
    EXPECT_EQ(harness.entry(bytes.data(), bytes.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, CorpusReplay, ::testing::ValuesIn(allHarnesses().begin(), allHarnesses().end()),
                         [](const ::testing::TestParamInfo<Harness>& info) {
                           std::string name(info.param.name);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace kelvara::fuzz
