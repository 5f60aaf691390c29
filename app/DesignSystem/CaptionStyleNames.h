#pragma once
// QML singleton `CaptionStyleNames`: the caption style presets under the names every screen
// offers them by (app/Foundation/StyleNames), for the one caption style menu.
//
//   CaptionStyleNames.items()          // [{raw, name}] in declaration order
//   CaptionStyleNames.displayName(raw) // "" for a name that is no preset
//
// Both look the names up in the installed translations on every call. GUI thread only.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class CaptionStyleNames : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit CaptionStyleNames(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QVariantList items() const;
  Q_INVOKABLE QString displayName(const QString& raw) const;
};

}  // namespace kelvara
