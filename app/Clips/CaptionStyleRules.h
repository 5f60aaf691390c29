#pragma once
// QML singleton `CaptionStyleRules`: how the caption style popover writes a clip's caption style
// and size into the view model. A clip keeps an entry only where it differs from the project:
// picking the project's style removes the clip's style entry, a size exactly equal to the
// project's (no tolerance) removes its size entry, anything else is stored. GUI thread (QML).

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "SharedModels/Style/CaptionStylePreset.h"

namespace kelvara {

class CandidatesViewModel;

namespace caption_style_rules {

enum class Write { store, remove };

/// Remove when the picked preset is the project's.
Write styleWrite(CaptionStylePreset picked, CaptionStylePreset project);
/// Remove only when the value equals the project's exactly; a value that is not a number counts
/// as different.
Write sizeWrite(double value, double project);
/// A size factor as "%.2f×", with a full stop whatever the locale ("1.00×").
QString sizeText(double scale);

}  // namespace caption_style_rules

class CaptionStyleRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit CaptionStyleRules(QObject* parent = nullptr) : QObject(parent) {}

  /// The picker's choice (a raw preset name; another name is ignored) for the clip `id`.
  Q_INVOKABLE void pickStyle(kelvara::CandidatesViewModel* viewModel, const QString& id, const QString& style) const;
  /// The slider's value, on every movement. The view model keeps no size that is not finite.
  Q_INVOKABLE void setSize(kelvara::CandidatesViewModel* viewModel, const QString& id, double scale) const;
  /// Removes the clip's style entry, then its size entry.
  Q_INVOKABLE void useProjectDefault(kelvara::CandidatesViewModel* viewModel, const QString& id) const;

  Q_INVOKABLE QString sizeText(double scale) const { return caption_style_rules::sizeText(scale); }
  /// "<display name> caption sample", what a screen reader says of the sample tile.
  Q_INVOKABLE QString sampleAccessibleName(const QString& style) const;
};

}  // namespace kelvara
