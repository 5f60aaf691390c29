/*
 * Converts run options to and from the flat map that QML pages exchange with the router. The
 * look's keys sit beside the run's own keys, so write extends the map from writeLook, and read
 * runs readLook over the same map before taking the rest. Key texts are repeated in both
 * directions and must stay identical.
 */
#include "app/Shell/ContentRouter/RunOptionsMap.h"

#include "app/Foundation/QtText.h"

namespace kelvara::run_options_map {

QVariantMap writeLook(const RenderOptions& look) {
  return {
      {QStringLiteral("captionStyle"), rawName(look.captionStyle)},
      {QStringLiteral("taglineCardStyle"), rawName(look.taglineCardStyle)},
      {QStringLiteral("coldOpenEnabled"), look.coldOpenEnabled},
      {QStringLiteral("captionsEnabled"), look.captionsEnabled},
      {QStringLiteral("watermarkText"), QString::fromStdString(look.watermarkText.value_or(""))},
      {QStringLiteral("captionFontScale"), look.captionFontScale},
      {QStringLiteral("taglineFontScale"), look.taglineFontScale},
  };
}

// Leaves taglineFontScale alone although writeLook emits it; read fetches that key itself, so a
// caller of readLook alone keeps the size it had.
void readLook(const QVariantMap& map, RenderOptions& look) {
  readEnum(map, "captionStyle", look.captionStyle);
  readEnum(map, "taglineCardStyle", look.taglineCardStyle);
  readBool(map, "coldOpenEnabled", look.coldOpenEnabled);
  readBool(map, "captionsEnabled", look.captionsEnabled);
  // A missing key keeps the current text, while a present but empty one clears it. This mirrors
  // writeLook, which writes an unset watermark as "".
  if (const QVariant value = map.value(QStringLiteral("watermarkText")); value.isValid()) {
    const QString text = value.toString();
    look.watermarkText = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
  }
  readNumber(map, "captionFontScale", look.captionFontScale);
}

QVariantMap write(const RunOptions& options) {
  QVariantMap map = writeLook(options.look);
  map.insert(QStringLiteral("clipCount"), static_cast<qint64>(options.clipCount));
  map.insert(QStringLiteral("maxClipDurationSeconds"), static_cast<qint64>(options.maxClipDurationSeconds));
  map.insert(QStringLiteral("language"), rawName(options.language));
  map.insert(QStringLiteral("languageConfirmed"), options.languageConfirmed);
  return map;
}

// Starts from the defaults and overwrites field by field: a map holding only clipCount 5 changes
// that count and nothing else.
RunOptions read(const QVariantMap& map, RunOptions defaults) {
  RunOptions o = std::move(defaults);
  readLook(map, o.look);
  readNumber(map, "taglineFontScale", o.look.taglineFontScale);
  readNumber(map, "clipCount", o.clipCount);
  readNumber(map, "maxClipDurationSeconds", o.maxClipDurationSeconds);
  readEnum(map, "language", o.language);
  readBool(map, "languageConfirmed", o.languageConfirmed);
  return o;
}

}  // namespace kelvara::run_options_map
