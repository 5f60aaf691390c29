/*
 * Writes a JSON value as compact column text, turning a failed write into nullopt.
 */
#include "SharedModels/Database/JsonColumn.h"

namespace kelvara::JsonColumn {

std::optional<std::string> encode(const platform::Json& value) {
  try {
    return platform::json::write(value, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvara::JsonColumn
