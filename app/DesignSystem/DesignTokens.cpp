/*
 * Gives QML one shared object through which it reads colours, shadows, motion, fonts and
 * placeholder rules. Most getters convert a C++ token to a Qt value on each call and keep nothing.
 * The only changing state is the reduced-motion flag, fed by a ReduceMotionSetting child and
 * signalled on a real change.
 */
#include "app/DesignSystem/DesignTokens.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "SharedModels/Identifiers.h"
#include "app/DesignSystem/ColorFromHex.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DSMotion.h"
#include "app/DesignSystem/FontCatalog.h"
#include "app/DesignSystem/LabelStyles.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/DesignSystem/ReduceMotionSetting.h"
#include "app/DesignSystem/ShadowToken.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

QVariantMap shadowMap(const ShadowToken& s) {
  return {{"color", s.color().toQColor()}, {"radius", s.radius()}, {"x", s.x}, {"y", s.y}};
}

}  // namespace

// The order matters: the current value is taken first without a signal, and the connection exists
// before start(), so a change reported from then on is not lost. The setting is a child and is
// deleted with this object.
DesignTokens::DesignTokens(QObject* parent) : QObject(parent), setting_(new ReduceMotionSetting(this)) {
  reduceMotion_ = setting_->value();
  connect(setting_, &ReduceMotionSetting::changed, this, &DesignTokens::setReduceMotion);
  setting_->start();
}

// The application object becomes the parent and deletes the instance, so it must exist before the
// first call; otherwise the parent would be null.
DesignTokens* DesignTokens::instance() {
  static DesignTokens* tokens = new DesignTokens(QCoreApplication::instance());
  return tokens;
}

DesignTokens* DesignTokens::create(QQmlEngine*, QJSEngine*) {
  DesignTokens* tokens = instance();
  // Without this an engine could delete the object when it shuts down, while instance() still
  // hands out the same pointer to others.
  QQmlEngine::setObjectOwnership(tokens, QQmlEngine::CppOwnership);
  return tokens;
}

// Defines one getter per token, returning the DSColor member of the same name. A new colour needs
// a line here plus its declaration and property in the header.
#define KELVARA_DS_COLOR(name) \
  QColor DesignTokens::name() const { return DSColor::name.toQColor(); }
KELVARA_DS_COLOR(bg0)
KELVARA_DS_COLOR(bg1)
KELVARA_DS_COLOR(bg2)
KELVARA_DS_COLOR(bg3)
KELVARA_DS_COLOR(bg4)
KELVARA_DS_COLOR(white04)
KELVARA_DS_COLOR(white06)
KELVARA_DS_COLOR(white10)
KELVARA_DS_COLOR(white16)
KELVARA_DS_COLOR(white22)
KELVARA_DS_COLOR(white28)
KELVARA_DS_COLOR(textPrimary)
KELVARA_DS_COLOR(textSecondary)
KELVARA_DS_COLOR(textTertiary)
KELVARA_DS_COLOR(accent)
KELVARA_DS_COLOR(accentSoft)
KELVARA_DS_COLOR(accentLine)
KELVARA_DS_COLOR(accentGlow)
KELVARA_DS_COLOR(accentBorder)
KELVARA_DS_COLOR(accentDeep)
KELVARA_DS_COLOR(onAccent)
KELVARA_DS_COLOR(success)
KELVARA_DS_COLOR(successSoft)
KELVARA_DS_COLOR(warning)
KELVARA_DS_COLOR(warningSoft)
KELVARA_DS_COLOR(danger)
KELVARA_DS_COLOR(dangerSoft)
KELVARA_DS_COLOR(info)
KELVARA_DS_COLOR(infoSoft)
KELVARA_DS_COLOR(meterGreen)
#undef KELVARA_DS_COLOR

QVariantMap DesignTokens::shadowSmall() const { return shadowMap(ShadowToken::small); }
QVariantMap DesignTokens::shadowMedium() const { return shadowMap(ShadowToken::medium); }
QVariantMap DesignTokens::shadowLarge() const { return shadowMap(ShadowToken::large); }

QEasingCurve DesignTokens::pressEasing() const { return DSMotion::press().easing(); }
int DesignTokens::pressDuration() const { return DSMotion::press().durationMs(); }
QEasingCurve DesignTokens::expandEasing() const { return DSMotion::expand().easing(); }
int DesignTokens::expandDuration() const { return DSMotion::expand().durationMs(); }
QEasingCurve DesignTokens::hoverEasing() const { return DSMotion::hover().easing(); }
int DesignTokens::hoverDuration() const { return DSMotion::hover().durationMs(); }

QFont DesignTokens::display() const { return Typography::display.font(); }
QFont DesignTokens::title() const { return Typography::title.font(); }
QFont DesignTokens::cardTitle() const { return Typography::cardTitle.font(); }
QFont DesignTokens::sectionLabelFont() const {
  QFont f = Typography::uiFont(CapsSectionLabelStyle::fontSize, CapsSectionLabelStyle::fontWeight,
                               CapsSectionLabelStyle::tracking);
  f.setCapitalization(QFont::AllUppercase);
  return f;
}

QString DesignTokens::uiFamily() const { return FontCatalog::uiFamily; }
QString DesignTokens::monospacedFamily() const { return FontCatalog::monospacedFamily; }

// Serves both the desktop setting's signal and QML writes, and the last call wins: a value written
// directly holds until the setting next reports a change.
void DesignTokens::setReduceMotion(bool v) {
  if (reduceMotion_ == v) return;
  reduceMotion_ = v;
  Q_EMIT reduceMotionChanged();
}

QFont DesignTokens::font(double size, int weight, double tracking) const {
  return Typography::uiFont(size, static_cast<QFont::Weight>(weight), tracking);
}

QFont DesignTokens::monoFont(double size, int weight, double tracking) const {
  return Typography::monospacedFont(size, static_cast<QFont::Weight>(weight), tracking);
}

QColor DesignTokens::colorFromHex(const QString& text) const {
  // The qualification is needed because the member of the same name hides the free function.
  return kelvara::colorFromHex(text.toStdString()).toQColor();
}

QVariantList DesignTokens::placeholderPalette(int index) const {
  const auto& palettes = placeholderPalettes();
  // The range is checked before the cast, since -1 as std::size_t would be a huge index. The -1
  // that placeholderPaletteIndex() returns for unparsable text therefore selects entry 0, which
  // requires a non-empty table.
  const auto& palette = palettes[index >= 0 && index < static_cast<int>(palettes.size()) ? static_cast<std::size_t>(index) : 0];
  QVariantList out;
  for (const ColorToken& c : palette) out << c.toQColor();
  return out;
}

int DesignTokens::placeholderPaletteIndex(const QString& uuidText) const {
  const auto id = Uuid::parse(uuidText.toStdString());
  return id ? static_cast<int>(kelvara::placeholderPaletteIndex(*id)) : -1;
}

double DesignTokens::placeholderSeed(const QString& uuidText) const {
  const auto id = Uuid::parse(uuidText.toStdString());
  // A double holds integers exactly up to 2^53, so 32 bits survive where a full 64-bit hash could
  // be rounded. A hash of 0x100000005 gives 5. A valid id can also yield 0, so 0 alone does not
  // prove bad text.
  return id ? static_cast<double>(id->stableHash() & 0xFFFFFFFFULL) : 0.0;
}

}  // namespace kelvara
