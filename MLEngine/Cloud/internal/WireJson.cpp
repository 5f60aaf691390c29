/*
 * Turns request values into JSON text and response bodies into parsed values, reporting encoding
 * failures as platform::JsonError.
 */
#include "MLEngine/Cloud/internal/WireJson.h"

#include <cmath>

namespace kelvara::wire {
namespace {

// Descends into arrays and object values; integers, strings, booleans and null pass.
bool allFinite(const OrderedJson& v) {
  if (v.is_number_float()) return std::isfinite(v.get<double>());
  if (v.is_array() || v.is_object()) {
    for (const auto& e : v) {
      if (!allFinite(e)) return false;
    }
  }
  return true;
}

}  // namespace

std::string encode(const OrderedJson& value) {
  if (!allFinite(value)) throw platform::JsonError("a number is not finite (NaN or infinity) and cannot be encoded");
  try {
    // The strict handler throws on invalid UTF-8 instead of replacing or dropping bytes.
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::strict);
  } catch (const OrderedJson::exception& e) {
    throw platform::JsonError(std::string("cannot encode JSON: ") + e.what());
  }
}

platform::Json decodeBody(std::string_view body) { return platform::json::parse(body); }

}  // namespace kelvara::wire
