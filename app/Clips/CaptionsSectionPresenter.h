#pragma once
// QML singleton `CaptionsSectionPresenter`: what the editor's captions card says about a clip —
// the header's line on how captions are drawn (from the render engine's text style for the
// preset) and the style line under it. Pure functions over the clip's effective values; the card
// passes them from its ClipEditorContext, so every argument is a tracked read. GUI thread (QML);
// the texts are looked up in the interface's translations.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "RenderEngine/Styles/CaptionRenderMode.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Style/CaptionStylePreset.h"

namespace kelvara {

namespace captions_section {

/// "Burned-in · static line", "Burned-in · word-by-word highlight" or "Burned-in · word-by-word fill".
QString renderModeSummary(CaptionRenderMode mode);
/// The summary of the render mode TextStyle::captionPreset gives the preset in the language.
QString captionRenderModeSummary(CaptionStylePreset style, ContentLanguage language);
/// The style's display name when the clip has its own caption style or size, else "Project
/// default style"; " · edited text" follows when the clip's caption wording was edited.
QString captionStyleLine(CaptionStylePreset effectiveStyle, bool hasOwnStyleOrSize, bool captionTextEdited);

}  // namespace captions_section

class CaptionsSectionPresenter : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit CaptionsSectionPresenter(QObject* parent = nullptr) : QObject(parent) {}

  /// Raw preset and language names; an unknown language reads as English, an unknown preset
  /// gives "".
  Q_INVOKABLE QString subtitle(const QString& captionStyle, const QString& language) const;
  Q_INVOKABLE QString styleLine(const QString& captionStyle, bool hasCaptionStyleOverride,
                                bool hasCaptionFontScaleOverride, bool captionTextEdited) const;
};

}  // namespace kelvara
