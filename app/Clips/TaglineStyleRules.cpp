/*
 * Builds the chip list of the style editor and turns chip clicks, slider moves and the reset into
 * writes for one clip. Each handler passes canWrite() first, then clears the clip's entry or
 * stores a value, and leaves the bound fields here untouched.
 */
#include "app/Clips/TaglineStyleRules.h"

#include <QVariantMap>

#include "app/Foundation/StyleNames.h"

namespace kelvara {
namespace tagline_style {

QVariantList chips(const QString& effectiveStyleRaw) {
  QVariantList out;
  for (const QVariant& entry : style_names::taglineCardStyleItems()) {
    QVariantMap chip = entry.toMap();
    // Raw names are compared exactly, so an effective style outside the offered list leaves every
    // chip unselected.
    chip.insert(QStringLiteral("selected"), chip.value(QStringLiteral("raw")).toString() == effectiveStyleRaw);
    out << chip;
  }
  return out;
}

}  // namespace tagline_style

TaglineStyleRules::TaglineStyleRules(QObject* parent) : QObject(parent) {}

QVariantList TaglineStyleRules::styles() { return style_names::taglineCardStyleItems(); }

QString TaglineStyleRules::scaleText() const { return style_names::fontScaleText(scale_); }

void TaglineStyleRules::setViewModel(CandidatesViewModel* vm) {
  if (viewModel_ == vm) return;
  viewModel_ = vm;
  Q_EMIT changed();
}

void TaglineStyleRules::pickStyle(const QString& raw) {
  if (!canWrite()) return;
  if (tagline_style::chipWrite(raw, projectStyle_) == tagline_style::Write::remove) {
    viewModel_->clearTaglineStyle(candidateId_);
  } else {
    viewModel_->setTaglineStyle(candidateId_, raw);
  }
}

// With a project size of 1.0, a value of 1.0 clears the entry while 1.01 is stored.
void TaglineStyleRules::writeSize(double value) {
  if (!canWrite()) return;
  if (tagline_style::sizeWrite(value, projectScale_) == tagline_style::Write::remove) {
    viewModel_->clearTaglineFontScale(candidateId_);
  } else {
    viewModel_->setTaglineFontScale(candidateId_, value);
  }
}

void TaglineStyleRules::useProjectDefault() {
  if (!canWrite()) return;
  viewModel_->clearTaglineStyle(candidateId_);
  viewModel_->clearTaglineFontScale(candidateId_);
}

}  // namespace kelvara
