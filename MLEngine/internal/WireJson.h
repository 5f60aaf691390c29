#pragma once
// JSON helpers of the language-model wire format (MLEngine only).
//
// Requests are written compact with their keys in the records' declared order (ordered_json);
// non-finite numbers are refused before anything is serialised, since nlohmann would write
// them as null.

#include <string>
#include <string_view>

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

}  // namespace kelvara::wire
