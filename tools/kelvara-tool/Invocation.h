#pragma once
// The parsed values of one run of a command, looked up by the names the command declared
// (Parameter.h): "video" for an argument, "--start" for an option or flag.
//
// Every argument, every given option and every option with a default has a value of its
// ValueType's C++ type; a given flag has the value true. Asking for a name that has no value,
// or with another type, is a mistake in the command's code (std::logic_error).

#include <any>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kelvara::tool {

class Invocation {
 public:
  Invocation(std::string command, std::map<std::string, std::any> values)
      : command_(std::move(command)), values_(std::move(values)) {}

  /// The command's name, e.g. "db migrate".
  const std::string& command() const { return command_; }

  /// True when the name has a value: an argument, a given or defaulted option, a given flag.
  bool has(const std::string& name) const { return values_.count(name) != 0; }

  template <class T>
  const T& get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) throw std::logic_error(command_ + ": no value for " + name);
    const T* value = std::any_cast<T>(&it->second);
    if (value == nullptr) throw std::logic_error(command_ + ": " + name + " read with the wrong type");
    return *value;
  }

  template <class T>
  std::optional<T> find(const std::string& name) const {
    if (!has(name)) return std::nullopt;
    return get<T>(name);
  }

 private:
  std::string command_;
  std::map<std::string, std::any> values_;
};

}  // namespace kelvara::tool
