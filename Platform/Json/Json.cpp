#include "Platform/Json/Json.h"

namespace kelvara::platform::json {
namespace detail {

void fail(std::string_view what, std::string_view problem) {
  throw JsonError(std::string(what) + ": " + std::string(problem));
}

std::string_view typeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
  }
  return "an unknown value";
}

}  // namespace detail

namespace {

// nlohmann's parser keeps its own stack, but copying, comparing and writing a value recurse
// once per level: a hostile document of a few kilobytes of "[" would exhaust the stack there.
// One pass over the text (strings skipped) finds the depth before anything is built.
void refuseDeepNesting(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > maxNestingDepth)
          throw JsonError("invalid JSON: nested deeper than " + std::to_string(maxNestingDepth) + " levels");
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;  // unbalanced text is the parser's to refuse
        break;
      default: break;
    }
  }
}

}  // namespace

Json parse(std::string_view text) {
  refuseDeepNesting(text);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw JsonError(std::string("invalid JSON: ") + e.what());
  }
}

bool allNumbersFinite(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float: return std::isfinite(value.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& element : value) {
        if (!allNumbersFinite(element)) return false;
      }
      return true;
    default: return true;
  }
}

std::string write(const Json& value, bool pretty) {
  if (!allNumbersFinite(value)) throw JsonError("cannot encode a non-finite number (NaN or infinity)");
  try {
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    throw JsonError(std::string("cannot encode JSON: ") + e.what());
  }
}

const Json& requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) detail::fail(what, std::string("expected an object, found ") + std::string(detail::typeName(value)));
  return value;
}

}  // namespace kelvara::platform::json
