#pragma once
// Identifiers of persistent objects: a 128-bit UUID and three distinct typed wrappers.
//
// Text form is the canonical 36-character hyphenated form with upper-case hex digits; that exact
// text names artifact folders and files, and is the JSON and database value. Parsing accepts
// either letter case. All types here are immutable values, safe to share between threads.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Platform/Json/Json.h"

namespace kelvara {

/// A 128-bit UUID. Default-constructed it is the all-zero UUID.
class Uuid {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  constexpr Uuid() = default;
  constexpr explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  /// A fresh random version-4 UUID from the kernel's CSPRNG (getrandom). Throws
  /// std::system_error if the kernel cannot supply randomness.
  static Uuid random();

  /// Parses the 36-character 8-4-4-4-12 form, hex digits of either case. Anything else
  /// (braces, missing hyphens, surrounding blanks, other lengths) gives nullopt.
  static std::optional<Uuid> parse(std::string_view text);

  /// Upper-case 36-character text.
  std::string uuidString() const;

  /// Byte 0 is the one written as the first two hex digits.
  constexpr const Bytes& bytes() const { return bytes_; }

  /// FNV-1a 64 over the 16 bytes in order. Unlike std::hash this is the same on every launch
  /// and machine, so screens can derive a stable look (palette entry, seed) from an id.
  std::uint64_t stableHash() const;

  /// JSON is the bare upper-case string; reading accepts either case and nothing else.
  platform::Json toJson() const { return platform::Json(uuidString()); }
  static Uuid fromJson(const platform::Json& j) {
    if (!j.is_string()) throw platform::JsonError("UUID: expected a string");
    auto uuid = parse(j.get_ref<const std::string&>());
    if (!uuid) throw platform::JsonError("UUID: not a UUID: \"" + j.get<std::string>() + "\"");
    return *uuid;
  }

  constexpr auto operator<=>(const Uuid&) const = default;

 private:
  Bytes bytes_{};
};

/// The shared shape of VideoID, ClipID and JobID. Tag keeps them distinct types.
///
/// Default-constructed it is the nil identifier (the all-zero UUID), which random() never makes,
/// so it names no stored object. A new object's identifier is asked for by name (random()); an
/// identifier read back is parse()d, and a text that is not a UUID is the reader's error.
template <class Tag>
class TypedId {
 public:
  constexpr TypedId() = default;
  explicit constexpr TypedId(const Uuid& rawValue) : rawValue_(rawValue) {}

  /// A fresh identifier wrapping a new random version-4 UUID (Uuid::random(), which may throw).
  static TypedId random() { return TypedId(Uuid::random()); }
  /// The all-zero identifier, as default-constructed.
  static constexpr TypedId nil() { return TypedId(); }

  constexpr const Uuid& rawValue() const { return rawValue_; }

  /// Upper-case 36-character text (also the JSON and database value).
  std::string uuidString() const { return rawValue_.uuidString(); }
  std::string description() const { return uuidString(); }

  /// Either letter case; anything that is not a UUID text gives nullopt.
  static std::optional<TypedId> parse(std::string_view text) {
    auto uuid = Uuid::parse(text);
    if (!uuid) return std::nullopt;
    return TypedId(*uuid);
  }

  /// JSON is a bare string, never an object.
  platform::Json toJson() const { return platform::Json(uuidString()); }
  static TypedId fromJson(const platform::Json& j) { return TypedId(Uuid::fromJson(j)); }

  /// Database TEXT value.
  std::string databaseValue() const { return uuidString(); }
  /// From a TEXT column value.
  static std::optional<TypedId> fromDatabaseText(std::string_view text) { return parse(text); }
  /// From a BLOB column value holding UUID text as UTF-8. 16 raw bytes give nullopt.
  static std::optional<TypedId> fromDatabaseBlob(std::span<const std::byte> blob) {
    // Any byte outside ASCII fails the UUID parse, so invalid UTF-8 needs no separate check.
    return parse(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
  }

  constexpr bool operator==(const TypedId&) const = default;
  // Ordering exists only so ids can key ordered containers; it carries no meaning.
  constexpr auto operator<=>(const TypedId&) const = default;

 private:
  Uuid rawValue_;
};

struct VideoIDTag;
struct ClipIDTag;
struct JobIDTag;
using VideoID = TypedId<VideoIDTag>;
using ClipID = TypedId<ClipIDTag>;
using JobID = TypedId<JobIDTag>;

}  // namespace kelvara

template <>
struct std::hash<kelvara::Uuid> {
  std::size_t operator()(const kelvara::Uuid& u) const noexcept { return static_cast<std::size_t>(u.stableHash()); }
};

template <class Tag>
struct std::hash<kelvara::TypedId<Tag>> {
  std::size_t operator()(const kelvara::TypedId<Tag>& id) const noexcept { return std::hash<kelvara::Uuid>{}(id.rawValue()); }
};
