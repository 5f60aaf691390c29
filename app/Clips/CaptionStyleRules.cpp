/*
 * Decides whether a clip keeps its own caption style and size or follows the project, and has the
 * view model carry that out. The free functions compare a value with the project's and answer
 * store or remove; the QML methods fetch the project's value, ask them and call the matching set
 * or clear method. Nothing is cached, so each call compares with the project's value of that
 * moment.
 */
#include "app/Clips/CaptionStyleRules.h"

#include <QCoreApplication>

#include "Platform/Json/RawEnum.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Foundation/StyleNames.h"

namespace kelvara {

namespace caption_style_rules {

Write styleWrite(CaptionStylePreset picked, CaptionStylePreset project) {
  return picked == project ? Write::remove : Write::store;
}

Write sizeWrite(double value, double project) {
  // Exact on purpose: the slider is continuous, and only a value that is the project's
  // leaves the clip following the project.
  return value == project ? Write::remove : Write::store;
}

QString sizeText(double scale) { return style_names::fontScaleText(scale); }

}  // namespace caption_style_rules

namespace {

std::optional<CaptionStylePreset> preset(const QString& raw) {
  return platform::fromRaw<CaptionStylePreset>(raw.toStdString());
}

}  // namespace

void CaptionStyleRules::pickStyle(CandidatesViewModel* viewModel, const QString& id, const QString& style) const {
  const auto picked = preset(style);
  const auto project = preset(viewModel ? viewModel->projectCaptionStyleText() : QString());
  // A style name that does not parse, on either side, ends the call without a write, so the clip's
  // present entry stays as it was.
  if (!viewModel || !picked || !project) return;
  if (caption_style_rules::styleWrite(*picked, *project) == caption_style_rules::Write::remove) {
    viewModel->clearCaptionStyle(id);
  } else {
    viewModel->setCaptionStyle(id, style);
  }
}

void CaptionStyleRules::setSize(CandidatesViewModel* viewModel, const QString& id, double scale) const {
  if (!viewModel) return;
  // With a project size of 1.0, a slider value of 1.0 clears the entry while 1.01 is stored.
  if (caption_style_rules::sizeWrite(scale, viewModel->projectCaptionFontScale()) == caption_style_rules::Write::remove) {
    viewModel->clearCaptionFontScale(id);
  } else {
    viewModel->setCaptionFontScale(id, scale);
  }
}

void CaptionStyleRules::useProjectDefault(CandidatesViewModel* viewModel, const QString& id) const {
  if (!viewModel) return;
  viewModel->clearCaptionStyle(id);
  viewModel->clearCaptionFontScale(id);
}

QString CaptionStyleRules::sampleAccessibleName(const QString& style) const {
  const auto parsed = preset(style);
  // An unknown style leaves just the name part empty; the rest of the text is still returned.
  const QString name = parsed ? style_names::captionStyleDisplayName(*parsed) : QString();
  return QCoreApplication::translate("CaptionSamplePreview", "%1 caption sample").arg(name);
}

}  // namespace kelvara
