#pragma once
// Builds hash values of domain values field by field, consistent with their equality: texts by
// canonical equivalence, floats so that 0.0 and -0.0 hash alike, optionals as a presence flag
// followed by the value, enumerations by raw text. For hash tables only; not stable on disk.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Json/RawEnum.h"
#include "SharedModels/Text/CanonicalText.h"

namespace kelvara {

class HashBuilder {
 public:
  HashBuilder& word(std::uint64_t v) {
    state_ = (state_ ^ v) * 0x100000001b3ULL;
    state_ ^= state_ >> 29;
    return *this;
  }
  HashBuilder& add(bool v) { return word(v ? 1 : 0); }
  HashBuilder& add(std::int64_t v) { return word(static_cast<std::uint64_t>(v)); }
  HashBuilder& add(int v) { return word(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
  HashBuilder& add(double v) {
    if (v == 0.0) v = 0.0;  // -0.0 equals 0.0
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    return word(bits);
  }
  HashBuilder& add(float v) { return add(static_cast<double>(v)); }
  HashBuilder& add(std::string_view text) { return word(canonicalTextHash(text)); }
  HashBuilder& add(const std::string& text) { return add(std::string_view(text)); }
  HashBuilder& add(std::span<const std::uint8_t> bytes) {
    word(bytes.size());
    for (std::uint8_t b : bytes) word(b);
    return *this;
  }
  HashBuilder& add(const std::vector<std::uint8_t>& bytes) { return add(std::span<const std::uint8_t>(bytes)); }
  template <RawEnum E>
  HashBuilder& add(E value) {
    return add(toRaw(value));
  }
  HashBuilder& add(const char* text) { return add(std::string_view(text)); }
  /// Identifiers and other types with a std::hash of their own.
  template <class T>
    requires(!RawEnum<T> && requires(std::hash<T> h, const T& t) { h(t); })
  HashBuilder& add(const T& value) {
    return word(std::hash<T>{}(value));
  }
  template <class T>
  HashBuilder& add(const std::optional<T>& value) {
    add(value.has_value());
    if (value) add(*value);
    return *this;
  }
  template <class T>
  HashBuilder& add(const std::vector<T>& values) {
    word(values.size());
    for (const auto& v : values) add(v);
    return *this;
  }

  std::size_t value() const {
    std::uint64_t z = state_ + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(z ^ (z >> 31));
  }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

}  // namespace kelvara
