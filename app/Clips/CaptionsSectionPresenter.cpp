/*
 * Words the two caption lines of the editor's captions card. The QML methods turn raw names into
 * enum values and give up with empty text when the preset is unknown; the free functions below
 * them take the enum values and choose the translated wording. One line depends on how the preset
 * is rendered, the other on what the clip has changed for itself.
 */
#include "app/Clips/CaptionsSectionPresenter.h"

#include <QCoreApplication>

#include "Platform/Json/RawEnum.h"
#include "RenderEngine/Styles/TextStyle.h"
#include "app/Foundation/StyleNames.h"

namespace kelvara {

namespace captions_section {

QString renderModeSummary(CaptionRenderMode mode) {
  switch (mode) {
    case CaptionRenderMode::plain: return QCoreApplication::translate("TunerCaptionsSection", "Burned-in · static line");
    case CaptionRenderMode::wordHighlight:
      return QCoreApplication::translate("TunerCaptionsSection", "Burned-in · word-by-word highlight");
    case CaptionRenderMode::karaoke:
      return QCoreApplication::translate("TunerCaptionsSection", "Burned-in · word-by-word fill");
  }
  return {};
}

QString captionRenderModeSummary(CaptionStylePreset style, ContentLanguage language) {
  // The mode is read from the text style itself, so this line needs no table of presets that would
  // have to be kept in step.
  return renderModeSummary(TextStyle::captionPreset(style, language).renderMode);
}

QString captionStyleLine(CaptionStylePreset effectiveStyle, bool hasOwnStyleOrSize, bool captionTextEdited) {
  // The display names come translated already; only the fixed parts are looked up here.
  QString line = hasOwnStyleOrSize ? style_names::captionStyleDisplayName(effectiveStyle)
                                   : QCoreApplication::translate("TunerCaptionsSection", "Project default style");
  // The separator and its leading space belong to the translated part, giving for example "Project
  // default style · edited text".
  if (captionTextEdited) line += QCoreApplication::translate("TunerCaptionsSection", " · edited text");
  return line;
}

}  // namespace captions_section

QString CaptionsSectionPresenter::subtitle(const QString& captionStyle, const QString& language) const {
  const auto style = platform::fromRaw<CaptionStylePreset>(captionStyle.toStdString());
  if (!style) return {};
  const auto lang = platform::fromRaw<ContentLanguage>(language.toStdString()).value_or(ContentLanguage::english);
  return captions_section::captionRenderModeSummary(*style, lang);
}

QString CaptionsSectionPresenter::styleLine(const QString& captionStyle, bool hasCaptionStyleOverride,
                                            bool hasCaptionFontScaleOverride, bool captionTextEdited) const {
  const auto style = platform::fromRaw<CaptionStylePreset>(captionStyle.toStdString());
  if (!style) return {};
  // Either override is enough to name the style. A clip with only its own size therefore shows the
  // display name of its effective style, even when that style is the project's.
  return captions_section::captionStyleLine(*style, hasCaptionStyleOverride || hasCaptionFontScaleOverride,
                                            captionTextEdited);
}

}  // namespace kelvara
