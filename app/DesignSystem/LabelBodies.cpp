/*
 * Turns a status text, or a pill flag and a colour, into the values QML binds to. The getters
 * cache nothing: those that depend on state ask the style functions again on each read. A setter
 * therefore only has to store its value and emit one shared signal for the bindings to pick up the
 * new look.
 */
#include "app/DesignSystem/LabelBodies.h"

#include "app/DesignSystem/DSSymbol.h"
#include "app/DesignSystem/LabelStyles.h"
#include "app/DesignSystem/Typography.h"

namespace kelvara {
namespace {

// The three colour channels are narrowed to 8 bits (0 to 255), while alpha stays a fraction from 0
// to 1.
ColorToken tokenOf(const QColor& c) {
  return ColorToken{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                    static_cast<std::uint8_t>(c.blue()), c.alphaF()};
}

}  // namespace

QString StatusPillBody::label() const { return parsed_ ? StatusPillStyle::appearance(*parsed_).label : QString(); }
QString StatusPillBody::symbol() const {
  if (!parsed_) return {};
  const auto s = StatusPillStyle::appearance(*parsed_).symbol;
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
QString StatusPillBody::symbolWeight() const {
  return parsed_ ? DSSymbol::weightText(StatusPillStyle::appearance(*parsed_).symbolWeight) : QString();
}
// The && stops before the dereference when no status was recognised, so an unknown text never
// spins.
bool StatusPillBody::spins() const { return parsed_ && StatusPillStyle::appearance(*parsed_).spins; }
QColor StatusPillBody::foreground() const {
  return parsed_ ? StatusPillStyle::appearance(*parsed_).foreground.toQColor() : QColor(Qt::transparent);
}
QColor StatusPillBody::fill() const {
  return parsed_ ? StatusPillStyle::appearance(*parsed_).fill.toQColor() : QColor(Qt::transparent);
}
QColor StatusPillBody::border() const {
  return parsed_ ? StatusPillStyle::appearance(*parsed_).border.toQColor() : QColor(Qt::transparent);
}
QFont StatusPillBody::labelFont() const {
  return Typography::uiFont(StatusPillStyle::labelSize, QFont::DemiBold, StatusPillStyle::labelTracking);
}

void StatusPillBody::setStatus(const QString& v) {
  // The raw texts are compared, not the parsed states, so going from one unknown text to another
  // still signals.
  if (status_ == v) return;
  status_ = v;
  // Parsed before the signal, so handlers that read the getters see the new state; an unrecognised
  // text clears the old one.
  parsed_ = fromRaw<PillStatus>(v.toStdString());
  Q_EMIT appearanceChanged();
}

QFont DSEyebrowBody::font() const {
  // The colour is passed only because appearance() takes it; the font depends on the pill flag
  // alone.
  const auto a = DSEyebrowStyle::appearance(pill_, tokenOf(color_));
  return Typography::uiFont(a.fontSize, a.fontWeight, a.tracking);
}
double DSEyebrowBody::horizontalPadding() const {
  return DSEyebrowStyle::appearance(pill_, tokenOf(color_)).horizontalPadding;
}
double DSEyebrowBody::fixedHeight() const { return DSEyebrowStyle::appearance(pill_, tokenOf(color_)).height; }
QColor DSEyebrowBody::fill() const { return DSEyebrowStyle::appearance(pill_, tokenOf(color_)).fill.toQColor(); }
QColor DSEyebrowBody::border() const { return DSEyebrowStyle::appearance(pill_, tokenOf(color_)).border.toQColor(); }
double DSEyebrowBody::spacing() const { return DSEyebrowStyle::spacing; }
double DSEyebrowBody::iconSize() const { return DSEyebrowStyle::iconSize; }
QString DSEyebrowBody::iconWeight() const { return DSSymbol::weightText(DSEyebrowStyle::iconWeight); }

void DSEyebrowBody::setPill(bool v) {
  if (pill_ == v) return;
  pill_ = v;
  Q_EMIT appearanceChanged();
}

void DSEyebrowBody::setColor(const QColor& v) {
  if (color_ == v) return;
  color_ = v;
  Q_EMIT appearanceChanged();
}

}  // namespace kelvara
