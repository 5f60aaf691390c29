#pragma once
// JSON helpers of the language-model wire format (MLEngine only).
//
// Requests are written compact with their keys in the records' declared order (ordered_json);
// non-finite numbers are refused before anything is serialised, since nlohmann would write
// them as null.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Platform/Json/Json.h"
#include "SharedModels/ContentLanguage.h"

namespace kelvara::wire {

using OrderedJson = nlohmann::ordered_json;

/// Compact UTF-8 text of a request body. Throws platform::JsonError for a non-finite number or
/// a string that is not valid UTF-8.
std::string encode(const OrderedJson& value);

/// Parses a response body strictly (platform::json::parse). Throws platform::JsonError.
platform::Json decodeBody(std::string_view body);

/// A request array of records, each written by its toJson().
template <class T>
OrderedJson arrayOf(const std::vector<T>& items) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : items) out.push_back(item.toJson());
  return out;
}

/// The elements of a response array, each an object handed to `map` in order; errors name the
/// element ("key[i].…").
template <class T, class F>
std::vector<T> mapArray(const platform::Json& array, const std::string& key, F map) {
  if (!array.is_array()) throw platform::JsonError(key + ": expected an array");
  std::vector<T> out;
  out.reserve(array.size());
  std::size_t i = 0;
  for (const auto& item : array) {
    const std::string where = key + "[" + std::to_string(i++) + "]";
    try {
      platform::json::requireObject(item, where);
      out.push_back(map(item));
    } catch (const platform::JsonError& e) {
      throw platform::JsonError(where + "." + e.what());
    }
  }
  return out;
}

/// The array under `key` of a response body that must be an object; each element is mapped as
/// by mapArray.
template <class T, class F>
std::vector<T> decodeResponseArray(std::string_view body, std::string_view key, F map) {
  const platform::Json root = decodeBody(body);
  platform::json::requireObject(root, "response");
  return mapArray<T>(platform::json::require<platform::Json>(root, key), std::string(key), map);
}

}  // namespace kelvara::wire
