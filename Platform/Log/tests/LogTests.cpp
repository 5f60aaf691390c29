/*
 * Tests the formatter, the in-memory capture and the stderr line writer. The formatter cases
 * compare full and redacted output, and the capture test logs from several threads. The stderr
 * test starts this same executable as a child with a filter for one test, then checks the child's
 * stderr against the exact set of lines it should have written; both sides build those lines with
 * the same helpers and constants.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/Log/Log.h"
#include "tests/support/Subprocess.h"

namespace kelvara::platform {
namespace {

// The list's backing array lives until the end of the calling expression, long enough for the span
// made here.
std::string fmt(std::string_view f, std::initializer_list<LogArg> a, bool redact) {
  return formatLogMessage(f, std::span<const LogArg>(a.begin(), a.size()), redact);
}

// Each row is rendered twice, in full and redacted. 1.25 under %.1f gives 1.2 because it is an
// exact tie in binary and rounds to even. A missing %s argument shows as <missing> in full but
// still as <private> when redacted.
TEST(LogFormat, PrintfConversionsAndPrivacy) {
  struct Case {
    const char* format;
    std::vector<LogArg> args;
    const char* full;
    const char* redacted;
  } cases[] = {
      {"Recovered %ld interrupted jobs → paused", {3}, "Recovered 3 interrupted jobs → paused", "Recovered 3 interrupted jobs → paused"},
      {"Transcribing language=%{public}s", {"en-US"}, "Transcribing language=en-US", "Transcribing language=en-US"},
      {"Startup recovery failed: %s", {"disk I/O"}, "Startup recovery failed: disk I/O", "Startup recovery failed: <private>"},
      {"ratio %.2f of %{private}d", {0.4567, 12}, "ratio 0.46 of 12", "ratio 0.46 of <private>"},
      {"%.1fs–%.1fs", {1.25, 90.0}, "1.2s–90.0s", "1.2s–90.0s"},
      {"100%% done %@", {"x"}, "100% done x", "100% done <private>"},
      {"%ld and %s", {7}, "7 and <missing>", "7 and <private>"},
      {"%5d|%-4s|", {42, "ab"}, "   42|ab  |", "   42|<private>|"},
      {"trailing %", {}, "trailing %", "trailing %"},
      {"%lu bytes", {std::uint64_t{18446744073709551615ull}}, "18446744073709551615 bytes", "18446744073709551615 bytes"},
  };
  for (const auto& c : cases) {
    const std::span<const LogArg> args(c.args.data(), c.args.size());
    EXPECT_EQ(formatLogMessage(c.format, args, false), c.full) << c.format;
    EXPECT_EQ(formatLogMessage(c.format, args, true), c.redacted) << c.format;
  }
  EXPECT_EQ(fmt("%{public}@ %{public}ld", {"a", 5}, true), "a 5");
}

TEST(LogFormat, LongConversionsAreNotCutShort) {
  // These results outgrow the formatter's 512-byte buffer and need its second pass. The "-10" flag
  // matters in the first case: a bare %s would return the text without calling snprintf.
  const std::string longText(2000, 'p');
  EXPECT_EQ(fmt("<%{public}-10s>", {longText}, false), "<" + longText + ">");
  EXPECT_EQ(fmt("%{public}600s", {"x"}, false), std::string(599, ' ') + "x");
  EXPECT_EQ(fmt("%700d", {7}, false), std::string(699, ' ') + "7");
  EXPECT_EQ(fmt("%.600f", {1.0}, false), "1." + std::string(600, '0'));
}

TEST(LogCapture, SeesEntriesFromAllThreadsWhileAlive) {
  Logger logger("com.kelvaraworks", "SharedModels");
  // Logged before the capture exists, so it must not appear among the entries.
  logger.info("before %d", 0);
  LogCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) logger.info("thread %d item %d path %s", t, i, "/secret/path");
    });
  }
  for (auto& th : threads) th.join();
  const auto entries = capture.entries();
  // Four threads with 50 messages each give 200. Joining first makes the count final; the order
  // between threads is open, so the checks on front() use only what all entries share.
  ASSERT_EQ(entries.size(), 200u);
  EXPECT_FALSE(capture.contains("before"));
  EXPECT_TRUE(capture.contains("thread 3 item 49 path /secret/path"));
  EXPECT_EQ(entries.front().category, "SharedModels");
  EXPECT_EQ(entries.front().subsystem, "com.kelvaraworks");
  EXPECT_EQ(entries.front().redacted.find("/secret/path"), std::string::npos);
  EXPECT_EQ(entries.front().level, LogLevel::info);
}

// The lines the child below writes: log lines from some threads and lines of its own (progress
// JSON, say) from others, all at once.
constexpr int kWriters = 4;
constexpr int kLinesEach = 300;

// Thread and index make each line unique, which the parent's set of expected lines depends on.
std::string logText(int thread, int i) {
  return "logger " + std::to_string(thread) + " line " + std::to_string(i) + " " + std::string(180, 'l');
}
std::string ownLine(int thread, int i) {
  return R"({"event":"progress","thread":)" + std::to_string(thread) + R"(,"i":)" + std::to_string(i) + R"(,"pad":")" +
         std::string(180, 'p') + R"("})";
}

// Stderr is a pipe shared by every thread: each line must arrive whole, none cut into another.
TEST(LogStderr, LinesFromLoggingAndWritingThreadsArriveWhole) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The filter limits the child to the writer test. One variable sends its log to stderr, the
  // other keeps that test from skipping itself.
  const auto r = kelvara::testing::runProcess({self, "--gtest_filter=LogStderrChild.*"},
                                              {{"KELVARA_LOG_STDERR", "1"}, {"KELVARA_LOG_STDERR_CHILD", "1"}});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::set<std::string> expected;
  for (int t = 0; t < kWriters; ++t) {
    for (int i = 0; i < kLinesEach; ++i) {
      expected.insert("[com.kelvaraworks:Test] info: " + logText(t, i));
      expected.insert(ownLine(t, i));
    }
  }
  std::istringstream lines(r.err);
  std::size_t seen = 0, broken = 0;
  std::string firstBroken;
  for (std::string line; std::getline(lines, line);) {
    ++seen;
    // Each expected line is erased when it arrives, so a torn line and a repeated one both count
    // as broken. Only the first is kept for the failure message.
    if (expected.erase(line) == 0 && broken++ == 0) firstBroken = line;
  }
  EXPECT_EQ(broken, 0u) << "first line that is not one whole line: " << firstBroken;
  EXPECT_TRUE(expected.empty()) << expected.size() << " lines missing";
  // Two kinds of line from 4 threads each, 300 lines per thread: 2 × 4 × 300 = 2400.
  EXPECT_EQ(seen, static_cast<std::size_t>(2 * kWriters * kLinesEach));
}

TEST(LogStderrChild, WritesFromManyThreads) {
  // In an ordinary run of the whole suite the variable is unset and the test skips.
  if (std::getenv("KELVARA_LOG_STDERR_CHILD") == nullptr) GTEST_SKIP() << "runs as a child of the test above";
  Logger logger("com.kelvaraworks", "Test");
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t) {
    threads.emplace_back([&logger, t] {
      // The text must be marked public; otherwise stderr would show <private> and no line would
      // match what the parent expects.
      for (int i = 0; i < kLinesEach; ++i) logger.info("%{public}s", logText(t, i));
    });
    threads.emplace_back([t] {
      for (int i = 0; i < kLinesEach; ++i) writeStandardErrorLine(ownLine(t, i));
    });
  }
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace kelvara::platform
