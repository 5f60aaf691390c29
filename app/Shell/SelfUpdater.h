#pragma once
// The application's update check. The package manager installs new versions; this only asks
// the update feed whether a newer version exists and reports it, so the settings panel can say
// so and point at the download page. It never downloads or runs anything.
//
// The feed is the setting "updateFeedURL" (a text): an https address (plain http only to this
// computer, for tests). Its answer is a JSON object {"version": "1.2.3", "url": "https://…"}.
// Without a usable feed, or while a check runs, canStartUpdateCheck is false and
// startUpdateCheck() does nothing.
//
// GUI thread only; the request runs asynchronously on Qt's network stack (10 s limit) and its
// outcome arrives as updateCheckFinished on the GUI thread.

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class SelfUpdater : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The application container holds the one updater")
  Q_PROPERTY(bool canStartUpdateCheck READ canStartUpdateCheck NOTIFY canStartUpdateCheckChanged)

 public:
  /// Key of the feed address in UserDefaults.
  static constexpr const char* feedSettingKey = "updateFeedURL";

  /// `feed`: the configured address (empty: none); `currentVersion`: this build's version.
  SelfUpdater(QString feed, QString currentVersion, QObject* parent = nullptr);

  bool canStartUpdateCheck() const { return feedURL_.isValid() && !checking_; }
  Q_INVOKABLE void startUpdateCheck();

  /// The feed address when it is acceptable (https, or http to a loopback host), else empty.
  static QUrl acceptableFeed(const QString& text);
  /// Whether dotted version `candidate` is newer than `current` (numeric parts; missing = 0).
  static bool isNewer(const QString& candidate, const QString& current);

 Q_SIGNALS:
  void canStartUpdateCheckChanged();
  /// error empty: the feed answered; updateAvailable tells whether latestVersion is newer.
  void updateCheckFinished(bool updateAvailable, const QString& latestVersion, const QUrl& downloadPage,
                           const QString& error);

 private:
  void finish(bool available, const QString& version, const QUrl& page, const QString& error);

  QUrl feedURL_;
  QString currentVersion_;
  bool checking_ = false;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace kelvara
