#pragma once
// Core text as Qt text: a UTF-8 view, and an enum's raw name (the name QML, maps and the
// stored files use).

#include <QString>

#include <string_view>

#include "Platform/Json/RawEnum.h"

namespace kelvara {

inline QString fromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class E>
QString rawName(E value) {
  return fromView(platform::toRaw(value));
}

}  // namespace kelvara
