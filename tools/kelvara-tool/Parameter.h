#pragma once
// One declared input of a command: a positional argument ("<video>"), an option taking a value
// ("--start SECONDS") or a flag ("--yes"). Declared in the command's table, read back by name
// from the Invocation:
//
//   argument("video", "the video file")
//   option("--start", seconds(), "SECONDS", "start of the range").required()
//   option("--interval", positiveSeconds(), "SECONDS", "time between samples").byDefault("0.1")
//   flag("--progress", "report the fraction done on stderr")
//
// Arguments are always required, in declaration order. An option is optional unless
// required(); a default is text, parsed like a given value, so its type is checked the same way.

#include <optional>
#include <string>
#include <utility>

#include "tools/kelvara-tool/ValueType.h"

namespace kelvara::tool {

struct Parameter {
  enum class Kind { argument, option, flag };

  Kind kind = Kind::argument;
  std::string name;       ///< "video" for an argument; "--start" for an option or flag
  std::string valueName;  ///< "SECONDS" as help shows it; for an argument "<video>"
  ValueType type;         ///< unused for a flag
  std::string help;
  bool isRequired = false;
  std::optional<std::string> defaultText;

  Parameter required() && {
    isRequired = true;
    return std::move(*this);
  }
  Parameter byDefault(std::string text) && {
    defaultText = std::move(text);
    return std::move(*this);
  }

  /// "<video>", "--start SECONDS" or "--yes".
  std::string synopsis() const {
    switch (kind) {
      case Kind::argument: return valueName;
      case Kind::option: return name + " " + valueName;
      case Kind::flag: return name;
    }
    return name;
  }
};

inline Parameter argument(std::string name, std::string help, ValueType type = text()) {
  std::string shown = "<" + name + ">";
  return Parameter{Parameter::Kind::argument, std::move(name), std::move(shown), std::move(type), std::move(help), true, {}};
}

inline Parameter option(std::string name, ValueType type, std::string valueName, std::string help) {
  return Parameter{Parameter::Kind::option, std::move(name), std::move(valueName), std::move(type), std::move(help), false, {}};
}

inline Parameter flag(std::string name, std::string help) {
  return Parameter{Parameter::Kind::flag, std::move(name), "", {}, std::move(help), false, {}};
}

}  // namespace kelvara::tool
