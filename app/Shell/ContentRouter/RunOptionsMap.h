#pragma once
// The QVariantMap form of run options, as pages hand them to the router and the router hands them
// to the processing screen: one writer and one reader, so a key one side writes is a key the
// other reads. Keys are the option names ("captionStyle", "captionsEnabled", "clipCount", …);
// enums travel as their raw names.
//
// Reading never fails: a missing key, a value of the wrong form, an unknown name or a number
// that is not finite keeps the value already there; integers are truncated and kept within
// ±1e15. An empty "watermarkText" is no watermark.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Platform/Json/RawEnum.h"
#include "app/Shell/ContentRouter/RunOptions.h"

namespace kelvara::run_options_map {

template <class E>
void readEnum(const QVariantMap& map, const char* key, E& out) {
  const QVariant value = map.value(QString::fromUtf8(key));
  if (!value.isValid()) return;
  if (const auto parsed = platform::fromRaw<E>(value.toString().toStdString())) out = *parsed;
}

template <class T>
void readNumber(const QVariantMap& map, const char* key, T& out) {
  const QVariant value = map.value(QString::fromUtf8(key));
  bool ok = false;
  const double number = value.toDouble(&ok);
  if (!value.isValid() || !ok || !std::isfinite(number)) return;
  if constexpr (std::is_integral_v<T>) {
    out = static_cast<T>(std::clamp(std::trunc(number), -1e15, 1e15));
  } else {
    out = number;
  }
}

inline void readBool(const QVariantMap& map, const char* key, bool& out) {
  const QVariant value = map.value(QString::fromUtf8(key));
  if (value.isValid()) out = value.toBool();
}

/// The look's keys, the tagline-card size included.
QVariantMap writeLook(const RenderOptions& look);
/// The look's keys but the tagline-card size, which only some pages offer.
void readLook(const QVariantMap& map, RenderOptions& look);

/// Every key of the run: the look, "clipCount", "maxClipDurationSeconds", "language" and
/// "languageConfirmed".
QVariantMap write(const RunOptions& options);
/// Over `defaults`, every key write() writes.
RunOptions read(const QVariantMap& map, RunOptions defaults = {});

}  // namespace kelvara::run_options_map
