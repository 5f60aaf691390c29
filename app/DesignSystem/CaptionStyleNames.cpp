/*
 * Joins QML to the shared style names: a raw string becomes a preset here, while the list and the
 * wording come from style_names.
 */
#include "app/DesignSystem/CaptionStyleNames.h"

#include "Platform/Json/RawEnum.h"
#include "app/Foundation/StyleNames.h"

namespace kelvara {

QVariantList CaptionStyleNames::items() const { return style_names::captionStyleItems(); }

QString CaptionStyleNames::displayName(const QString& raw) const {
  const auto preset = platform::fromRaw<CaptionStylePreset>(raw.toStdString());
  return preset ? style_names::captionStyleDisplayName(*preset) : QString();
}

}  // namespace kelvara
