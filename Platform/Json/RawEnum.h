#pragma once
// Enumerations with raw text values (the JSON and database form of every enum).
//
// Each enum specialises RawEnumTraits with its table of cases in declaration order:
//
//   template <> struct platform::RawEnumTraits<PassType> {
//     static constexpr std::array cases{std::pair{PassType::ingest, std::string_view{"ingest"}}, ...};
//   };
//
// toRaw / fromRaw / allCases then work for it. Matching is exact (case-sensitive).

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kelvara::platform {

template <class E>
struct RawEnumTraits;

template <class E>
concept RawEnum = requires { RawEnumTraits<E>::cases; };

template <RawEnum E>
constexpr std::string_view toRaw(E value) {
  for (const auto& [c, raw] : RawEnumTraits<E>::cases) {
    if (c == value) return raw;
  }
  return {};
}

template <RawEnum E>
constexpr std::optional<E> fromRaw(std::string_view raw) {
  for (const auto& [c, text] : RawEnumTraits<E>::cases) {
    if (text == raw) return c;
  }
  return std::nullopt;
}

/// Every case in declaration order.
template <RawEnum E>
constexpr auto allCases() {
  std::array<E, RawEnumTraits<E>::cases.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = RawEnumTraits<E>::cases[i].first;
  return out;
}

}  // namespace kelvara::platform

namespace kelvara {
// Every domain enum is read and written through these: also reachable without the platform prefix.
using platform::allCases;
using platform::fromRaw;
using platform::RawEnum;
using platform::toRaw;
}  // namespace kelvara
