/*
 * Renders printf-style messages with privacy redaction and passes them to captures, the systemd
 * journal and stderr. Logger::emit builds the redacted text first and the full text only when a
 * capture is alive; the journal and stderr get the redacted one. Live captures sit in a
 * process-wide list under one mutex, and each guards its entries with its own, taken after the
 * list's. Stderr lines are assembled whole and written under a separate lock.
 */
#include "Platform/Log/Log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <systemd/sd-journal.h>

namespace kelvara::platform {
namespace {

// Guards the list returned by captures(). Both are function-local statics, so they are ready even
// when used during another unit's static initialisation.
std::mutex& capturesMutex() {
  static std::mutex m;
  return m;
}
std::vector<LogCapture*>& captures() {
  static std::vector<LogCapture*> list;
  return list;
}

bool stderrRequested() {
  // The environment is read once, at the first call, and later changes have no effect. Unset,
  // empty and "0" mean off; any other text means on.
  static const bool on = [] {
    const char* v = std::getenv("KELVARA_LOG_STDERR");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
  }();
  return on;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
  }
  return "info";
}

// The numbers are syslog severities, where lower is more urgent: 7 debug, 6 informational, 3
// error, 2 critical.
int journalPriority(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return 7;
    case LogLevel::info: return 6;
    case LogLevel::error: return 3;
    case LogLevel::fault: return 2;
  }
  return 6;
}

// snprintf into a string of whatever length the conversion produces.
template <class V>
std::string printed(const std::string& spec, V value) {
  char buf[512];
  // snprintf returns the full length even when it cuts the text. A result of 511 fits with its
  // terminator; 512 does not and takes the second pass, where the terminator lands on the string's
  // own closing null.
  const int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n < 0) return {};
  if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
  return out;
}

// Renders one conversion with snprintf, choosing the C type from the conversion letter.
std::string renderOne(const std::string& flags, char conv, const LogArg* arg) {
  if (arg == nullptr) return "<missing>";
  const auto& v = arg->value;
  auto asInt = [&]() -> long long {
    if (auto p = std::get_if<std::int64_t>(&v)) return *p;
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<long long>(*p);
    if (auto p = std::get_if<double>(&v)) return static_cast<long long>(*p);
    return 0;
  };
  auto asDouble = [&]() -> double {
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return static_cast<double>(*p);
    return 0;
  };
  switch (conv) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
      // Text under a numeric conversion is returned unchanged, because handing it to snprintf as a
      // number would be a type mismatch.
      if (auto s = std::get_if<std::string>(&v)) return *s;
      // Integers are held in 64 bits and the parser drops the caller's length modifiers, so "ll"
      // is always put back: flags "5" with 'd' gives "%5lld".
      const std::string spec = "%" + flags + "ll" + conv;
      if (conv == 'd' || conv == 'i') return printed(spec, asInt());
      // Unsigned values skip asInt() so that those above the signed range stay exact. A signed -1
      // under %x is widened first and prints sixteen f's.
      unsigned long long u = std::holds_alternative<std::uint64_t>(v) ? std::get<std::uint64_t>(v)
                                                                       : static_cast<unsigned long long>(asInt());
      return printed(spec, u);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      if (auto s = std::get_if<std::string>(&v)) return *s;
      return printed("%" + flags + conv, asDouble());
    }
    case 'c': {
      if (auto s = std::get_if<std::string>(&v)) return s->substr(0, 1);
      return std::string(1, static_cast<char>(asInt()));
    }
    default: {  // s, @
      if (auto s = std::get_if<std::string>(&v)) {
        if (flags.empty()) return *s;
        return printed("%" + flags + "s", s->c_str());
      }
      if (auto p = std::get_if<double>(&v)) return printed("%g", *p);
      if (auto p = std::get_if<std::uint64_t>(&v)) return std::to_string(*p);
      return std::to_string(asInt());
    }
  }
}

}  // namespace

// One pass from left to right. next counts consumed arguments, including those taken by '*' and
// those redacted, so the full and redacted renderings pair conversions with the same arguments.
std::string formatLogMessage(std::string_view format, std::span<const LogArg> args, bool redactPrivate) {
  std::string out;
  out.reserve(format.size() + 16);
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Privacy annotation: %{public}s, %{private}d.
    enum class Privacy { unspecified, isPublic, isPrivate } privacy = Privacy::unspecified;
    if (j < format.size() && format[j] == '{') {
      const auto close = format.find('}', j);
      // An unclosed annotation cannot be parsed, so the rest of the format is copied as it stands.
      if (close == std::string_view::npos) {
        out.append(format.substr(i));
        break;
      }
      const auto word = format.substr(j + 1, close - j - 1);
      // "private" is tested first, so an annotation containing both words is private. Other words
      // leave the default in place.
      if (word.find("private") != std::string_view::npos) privacy = Privacy::isPrivate;
      else if (word.find("public") != std::string_view::npos) privacy = Privacy::isPublic;
      j = close + 1;
    }
    std::string flags;
    while (j < format.size() && std::string_view("-+ #0123456789.*").find(format[j]) != std::string_view::npos) {
      if (format[j] == '*') {
        // Width/precision from an argument.
        const LogArg* a = next < args.size() ? &args[next++] : nullptr;
        long long n = 0;
        if (a) {
          if (auto p = std::get_if<std::int64_t>(&a->value)) n = *p;
          else if (auto q = std::get_if<std::uint64_t>(&a->value)) n = static_cast<long long>(*q);
        }
        // The clamp keeps a run-time width from asking for huge padding. A width of -5 becomes the
        // flag text "-5", which left-justifies in five columns; a missing or non-integer argument
        // counts as 0.
        flags += std::to_string(std::clamp<long long>(n, -200, 200));
      } else {
        flags += format[j];
      }
      ++j;
    }
    while (j < format.size() && std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) {
      out.append(format.substr(i));
      break;
    }
    const char conv = format[j];
    if (std::string_view("diuxXofFeEgGcs@p").find(conv) == std::string_view::npos) {
      // An unknown conversion is copied literally and takes no argument for its letter.
      out.append(format.substr(i, j - i + 1));
      i = j;
      continue;
    }
    const LogArg* arg = next < args.size() ? &args[next++] : nullptr;
    const bool isText = conv == 's' || conv == '@';
    // Without an annotation the conversion letter decides, not the argument's type. A redacted
    // argument also loses its width: "%-4s" gives "<private>" with no padding.
    const bool isPrivate = privacy == Privacy::isPrivate || (privacy == Privacy::unspecified && isText);
    if (redactPrivate && isPrivate) {
      out += "<private>";
    } else {
      out += renderOne(flags, conv == 'p' ? 'x' : conv, arg);
    }
    i = j;
  }
  return out;
}

Logger::Logger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::emit(LogLevel level, std::string_view format, std::initializer_list<LogArg> args) const {
  const std::span<const LogArg> argSpan(args.begin(), args.size());
  const std::string redacted = formatLogMessage(format, argSpan, true);

  bool haveCaptures = false;
  {
    // Held while recording, so a LogCapture destructor on another thread waits until no entry is
    // being delivered to it. Code run under this lock must not log, since the mutex is not
    // recursive.
    std::lock_guard lock(capturesMutex());
    haveCaptures = !captures().empty();
    if (haveCaptures) {
      const LogEntry entry{subsystem_, category_, level, formatLogMessage(format, argSpan, false), redacted};
      for (auto* capture : captures()) capture->record(entry);
    }
  }

  // Values go through "%s", so percent signs in a message are not interpreted again. The null ends
  // the argument list.
  const int rc = sd_journal_send("MESSAGE=%s", redacted.c_str(), "PRIORITY=%d", journalPriority(level),
                                 "SUBSYSTEM=%s", subsystem_.c_str(), "CATEGORY=%s", category_.c_str(),
                                 "SYSLOG_IDENTIFIER=kelvara", nullptr);
  // The comparison relies on LogLevel's order from debug up to fault. A live capture suppresses
  // the fallback for journal errors, but not output requested through the environment.
  const bool toStderr = stderrRequested() || (rc < 0 && level >= LogLevel::error && !haveCaptures);
  if (toStderr) {
    writeStandardErrorLine("[" + subsystem_ + ":" + category_ + "] " + levelName(level) + ": " + redacted);
  }
}

void writeStandardErrorLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text += '\n';
  static std::mutex stderrMutex;
  std::lock_guard lock(stderrMutex);
  // Whatever stdio still holds for stderr goes first, so lines keep their order.
  std::fflush(stderr);
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop resumes at done with the lock still
    // held. An interrupted call is retried; any other failure drops the remainder.
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

LogCapture::LogCapture() {
  std::lock_guard lock(capturesMutex());
  captures().push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(capturesMutex());
  auto& list = captures();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogCapture::record(const LogEntry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

std::vector<LogEntry> LogCapture::entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can walk it while other threads keep logging.
  return entries_;
}

bool LogCapture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const LogEntry& e) { return e.message.find(text) != std::string::npos; });
}

bool LogCapture::anywhere(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
    return e.message.find(text) != std::string::npos || e.redacted.find(text) != std::string::npos ||
           e.subsystem.find(text) != std::string::npos || e.category.find(text) != std::string::npos;
  });
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace kelvara::platform
