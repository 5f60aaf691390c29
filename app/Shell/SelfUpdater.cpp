/*
 * Fetches a small JSON feed and reports whether the version it names is newer than the running
 * one. startUpdateCheck() marks the check as running and sends the request; the reply's finished
 * handler sorts out failures, compares versions and ends in finish(), which clears the mark and
 * signals the result. The feed's address and the page address inside its answer pass through the
 * same acceptableFeed() rule.
 */
#include "app/Shell/SelfUpdater.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <optional>
#include <vector>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {

namespace {
const platform::Logger& updaterLog() {
  static const platform::Logger logger = KelvaraLog::makeLogger("SelfUpdater");
  return logger;
}
constexpr qint64 maxFeedBytes = 64 * 1024;
}  // namespace

SelfUpdater::SelfUpdater(QString feed, QString currentVersion, QObject* parent)
    : QObject(parent), feedURL_(acceptableFeed(feed)), currentVersion_(std::move(currentVersion)) {
  // A refused feed is stored as an invalid URL. An empty text is simply no feed and is not logged.
  if (!feed.isEmpty() && !feedURL_.isValid()) updaterLog().error("Update feed refused: not an https address");
}

QUrl SelfUpdater::acceptableFeed(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return {};
  if (url.scheme() == QLatin1String("https")) return url;
  if (url.scheme() == QLatin1String("http")) {
    const QHostAddress host(url.host());
    if (url.host() == QLatin1String("localhost") || (!host.isNull() && host.isLoopback())) return url;
  }
  return {};
}

bool SelfUpdater::isNewer(const QString& candidate, const QString& current) {
  // Not a version we understand: never claim an update.
  auto numbers = [](const QString& text) -> std::optional<std::vector<qlonglong>> {
    std::vector<qlonglong> out;
    for (const QString& part : text.split(QLatin1Char('.'))) {
      bool ok = false;
      const qlonglong n = part.toLongLong(&ok);
      // One bad part rejects the whole text: "1.2-beta" fails on "2-beta", and an empty text fails
      // on its single empty part.
      if (!ok || n < 0) return std::nullopt;
      out.push_back(n);
    }
    return out;
  };
  const auto a = numbers(candidate);
  const auto b = numbers(current);
  if (!a || !b) return false;
  for (std::size_t i = 0; i < std::max(a->size(), b->size()); ++i) {
    // Missing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers, so "1.10" is
    // newer than "1.9".
    const qlonglong x = i < a->size() ? (*a)[i] : 0;
    const qlonglong y = i < b->size() ? (*b)[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

void SelfUpdater::startUpdateCheck() {
  if (!canStartUpdateCheck()) return;
  checking_ = true;
  Q_EMIT canStartUpdateCheckChanged();
  if (!network_) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(feedURL_);
  request.setTransferTimeout(10'000);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // Aborting makes the reply finish with an error, so an answer over 65536 bytes ends in the
    // failure branch below.
    if (received > maxFeedBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
    // The reply is still emitting its signal here, so it is deleted later, from the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
      updaterLog().error("Update check failed: %{public}s", reply->errorString().toStdString());
      finish(false, {}, {}, reply->errorString());
      return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    const QString version = doc.object().value(QLatin1String("version")).toString();
    // A missing or refused page address becomes an empty URL, and the version is still reported.
    const QUrl page = acceptableFeed(doc.object().value(QLatin1String("url")).toString());
    if (!doc.isObject() || version.isEmpty()) {
      updaterLog().error("Update check failed: the feed's answer is not a version");
      finish(false, {}, {}, QStringLiteral("The update feed's answer could not be read."));
      return;
    }
    finish(isNewer(version, currentVersion_), version, page, {});
  });
}

void SelfUpdater::finish(bool available, const QString& version, const QUrl& page, const QString& error) {
  // Cleared before both signals, so their slots already see the check as over.
  checking_ = false;
  Q_EMIT canStartUpdateCheckChanged();
  Q_EMIT updateCheckFinished(available, version, page, error);
}

}  // namespace kelvara
