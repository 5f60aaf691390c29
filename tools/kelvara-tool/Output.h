#pragma once
// The one output form of kelvara-tool, the same for every command:
//   - one JSON value on stdout, pretty-printed (two-space indentation), keys sorted, then a
//     newline — the form of the artifacts the application writes;
//   - dates as ISO 8601 UTC text with whole seconds, "2025-03-01T14:05:09Z";
//   - a face box as {"x", "y", "width", "height"}: fractions of the upright frame, origin at the
//     lower-left corner, y upward (the form stored in the face-track artifacts);
//   - a path as platform::files::displayPath gives it: JSON holds UTF-8 only, file names are
//     bytes, so a name that is not UTF-8 shows U+FFFD where its bytes do not decode (the
//     bookmark and the database keep the real bytes).
// A failure is told on stderr in the person's words (the error's localizedDescription()); the
// developer's account of it (what()) goes to the log.

#include <exception>
#include <string>
#include <string_view>

#include "Platform/Files/Files.h"
#include "Platform/Json/Json.h"
#include "SharedModels/Date.h"

namespace kelvara::tool {

/// Prints the value in the output form and flushes stdout. Throws platform::JsonError (and
/// prints nothing) when the value holds a NaN, an infinity or text that is not UTF-8.
void printJson(const platform::Json& value);

/// The date in the output form: "YYYY-MM-DDTHH:MM:SSZ", floored to whole seconds.
platform::Json isoDate(const Date& date);

/// Prints one line (without its newline) on stderr, whole: lines the log writes there from other
/// threads never cut into it. Every stderr line of a command that may run beside logging
/// threads goes through here.
void printStderrLine(std::string_view line);

/// Prints the person's text of `error` on stderr and logs its developer's text (what()) as an
/// error of `command`.
void reportFailure(const std::string& command, const std::exception_ptr& error);

}  // namespace kelvara::tool
