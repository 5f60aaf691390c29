#pragma once
// Table-driven strict-decoding checks: each case edits a copy of a valid document and states
// whether T::fromJson must accept the result or refuse it with a JsonError.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Platform/Json/Json.h"

namespace kelvara::testing {

struct DecodingCase {
  const char* name;
  std::function<void(platform::Json&)> change;
  bool accepted;
};

template <class T>
void expectDecoding(const platform::Json& base, const std::vector<DecodingCase>& cases) {
  for (const auto& c : cases) {
    platform::Json j = base;
    c.change(j);
    if (c.accepted) {
      EXPECT_NO_THROW(T::fromJson(j)) << c.name;
    } else {
      EXPECT_THROW(T::fromJson(j), platform::JsonError) << c.name;
    }
  }
}

}  // namespace kelvara::testing
