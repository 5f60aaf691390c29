/*
 * Turns style presets into menu entries and size factors into text. Each entry pairs the preset's
 * raw text, taken from the RawEnum tables, with a translated name from the switch functions. The
 * raw text therefore stays the same whatever language the name is shown in.
 */
#include "app/Foundation/StyleNames.h"

#include <cmath>

#include <QCoreApplication>
#include <QVariantMap>

#include <array>

#include "Platform/Json/RawEnum.h"

namespace kelvara::style_names {
namespace {

QString raw(auto value) {
  const auto text = platform::toRaw(value);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QVariantMap item(const QString& rawText, const QString& name) {
  return {{QStringLiteral("raw"), rawText}, {QStringLiteral("name"), name}};
}

}  // namespace

QString captionStyleDisplayName(CaptionStylePreset preset) {
  switch (preset) {
    case CaptionStylePreset::boldWord: return QCoreApplication::translate("StyleNames", "Bold · Word highlight");
    case CaptionStylePreset::karaokePerWord: return QCoreApplication::translate("StyleNames", "Karaoke · Per-word");
    case CaptionStylePreset::minimalBottom: return QCoreApplication::translate("StyleNames", "Minimal · Clean");
    case CaptionStylePreset::phraseBlock: return QCoreApplication::translate("StyleNames", "Phrase · Block");
  }
  // Reached only by a value outside the cases above. With no default label, a compiler that warns
  // about switches can point out a preset without a name.
  return {};
}

QString taglineCardStyleDisplayName(TaglineCardStylePreset preset) {
  switch (preset) {
    case TaglineCardStylePreset::coverCardTopSafe: return QCoreApplication::translate("StyleNames", "Bold · Black");
    case TaglineCardStylePreset::titleBarSlim: return QCoreApplication::translate("StyleNames", "Slim · Bar");
    case TaglineCardStylePreset::stickerBouncy: return QCoreApplication::translate("StyleNames", "Sticker · Accent");
    case TaglineCardStylePreset::titleCardWhite: return QCoreApplication::translate("StyleNames", "Title Card · White");
    case TaglineCardStylePreset::glassOutlined: return QCoreApplication::translate("StyleNames", "Glass · Outlined");
    case TaglineCardStylePreset::none: return QCoreApplication::translate("StyleNames", "None");
  }
  return {};
}

QVariantList captionStyleItems() {
  QVariantList items;
  // A preset added to the traits table is listed without an edit here, but its name stays empty
  // until the switch has a case for it.
  for (const auto& [preset, text] : platform::RawEnumTraits<CaptionStylePreset>::cases) {
    items << item(raw(preset), captionStyleDisplayName(preset));
  }
  return items;
}

QVariantList taglineCardStyleItems() {
  using T = TaglineCardStylePreset;
  // Kept by hand: a new card preset stays out of the menu until it is added here.
  constexpr std::array offered{T::titleCardWhite, T::coverCardTopSafe, T::stickerBouncy, T::titleBarSlim, T::glassOutlined};
  QVariantList items;
  for (const T preset : offered) items << item(raw(preset), taglineCardStyleDisplayName(preset));
  return items;
}

QString fontScaleText(double scale) {
  if (!std::isfinite(scale)) scale = 1.0;
  // QString::number ignores the locale, so 1.2 gives "1.20×" in every language.
  return QString::number(scale, 'f', 2) + QChar(0x00D7);
}

}  // namespace kelvara::style_names
