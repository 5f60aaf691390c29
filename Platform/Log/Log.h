#pragma once
// Structured logging: printf-style messages under a subsystem and a category, at a level.
//
// A string argument (%s, %@) is private unless written %{public}s, and a scalar (%d, %ld, %f, …)
// is public unless written %{private}d, so paths and people's texts stay out of the journal
// unless a call site decides otherwise. Private arguments reach the system journal as
// "<private>"; a LogCapture (tests) sees both the full and the redacted text. Never pass a
// secret even as a private argument.
//
// Sinks: the systemd journal (fields SUBSYSTEM, CATEGORY, PRIORITY), stderr when
// KELVARA_LOG_STDERR=1 or when the journal is unreachable (errors only), and any live captures.
// A stderr line is written whole (writeStandardErrorLine), never cut by another thread's.
// Thread-safe; formatting never throws and never reads past the given arguments.

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kelvara::platform {

enum class LogLevel { debug, info, error, fault };

/// One formatted argument. Implicit from integers, floating point and text.
struct LogArg {
  std::variant<std::int64_t, std::uint64_t, double, std::string> value;

  template <class T>
    requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
  LogArg(T v) : value(static_cast<std::int64_t>(v)) {}
  template <class T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  LogArg(T v) : value(static_cast<std::uint64_t>(v)) {}
  LogArg(bool v) : value(static_cast<std::int64_t>(v ? 1 : 0)) {}
  LogArg(double v) : value(v) {}
  LogArg(float v) : value(static_cast<double>(v)) {}
  LogArg(std::string v) : value(std::move(v)) {}
  LogArg(std::string_view v) : value(std::string(v)) {}
  LogArg(const char* v) : value(std::string(v ? v : "(null)")) {}
};

struct LogEntry {
  std::string subsystem;
  std::string category;
  LogLevel level;
  std::string message;   ///< every argument rendered
  std::string redacted;  ///< what the journal gets: private arguments as "<private>"
};

/// Renders a printf-style format. Missing arguments render as "<missing>", extra ones are ignored.
std::string formatLogMessage(std::string_view format, std::span<const LogArg> args, bool redactPrivate);

/// Writes `line` and a newline to stderr as one write(2), under the lock the log's own stderr
/// lines take. Whatever else a process prints on stderr while other threads may log (progress
/// lines, messages for people) goes through here, so no line is ever cut by another.
/// Thread-safe; a failed write is dropped (there is nowhere left to report it).
void writeStandardErrorLine(std::string_view line);

class Logger {
 public:
  Logger(std::string subsystem, std::string category);

  const std::string& subsystem() const { return subsystem_; }
  const std::string& category() const { return category_; }

  template <class... A>
  void debug(std::string_view format, const A&... args) const { emit(LogLevel::debug, format, {LogArg(args)...}); }
  template <class... A>
  void info(std::string_view format, const A&... args) const { emit(LogLevel::info, format, {LogArg(args)...}); }
  template <class... A>
  void error(std::string_view format, const A&... args) const { emit(LogLevel::error, format, {LogArg(args)...}); }
  template <class... A>
  void fault(std::string_view format, const A&... args) const { emit(LogLevel::fault, format, {LogArg(args)...}); }

  void emit(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const;

 private:
  std::string subsystem_;
  std::string category_;
};

/// Records every entry logged (from any thread) while it is alive. For tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogEntry> entries() const;
  /// True when some entry's full message contains the text.
  bool contains(std::string_view text) const;
  /// True when some entry's full or redacted message, subsystem or category contains the text.
  bool anywhere(std::string_view text) const;
  void clear();

  void record(const LogEntry& entry);

 private:
  mutable std::mutex mutex_;
  std::vector<LogEntry> entries_;
};

}  // namespace kelvara::platform
