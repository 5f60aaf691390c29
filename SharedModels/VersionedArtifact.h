#pragma once
// A JSON document that carries its format version as the top-level member "schemaVersion".
// Writers put T::currentSchemaVersion into new documents; readers compare the stored number
// with the version they expect before decoding (ArtifactStore::readVersioned).

#include <concepts>
#include <cstdint>

#include "Platform/Json/Json.h"

namespace kelvara {

template <class T>
concept VersionedArtifact = requires(const T& value, const platform::Json& json) {
  { T::currentSchemaVersion } -> std::convertible_to<std::int64_t>;
  { value.schemaVersion } -> std::convertible_to<std::int64_t>;
  { value.toJson() } -> std::same_as<platform::Json>;
  { T::fromJson(json) } -> std::same_as<T>;
};

}  // namespace kelvara
