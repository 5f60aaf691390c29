#pragma once
// What the About view shows and does: the description, the version line
// ("Version <version> (Build <build>)") and the link to the maker's web site, which opens in the
// default browser. GUI thread only.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class AboutModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
  Q_PROPERTY(QString websiteLabel READ websiteLabel CONSTANT)
  Q_PROPERTY(QUrl website READ website CONSTANT)

 public:
  explicit AboutModel(QObject* parent = nullptr) : QObject(parent) {}

  QString versionLine() const;
  QString websiteLabel() const { return QStringLiteral("kelvaraworks.com"); }
  QUrl website() const { return QUrl(QStringLiteral("https://kelvaraworks.com")); }

  /// Opens the web site in the default browser (the desktop's handler for https).
  Q_INVOKABLE void openWebsite() const;
};

}  // namespace kelvara
