/*
 * Turns the result of an update check into the texts and buttons of one alert. of() tests the
 * cases in a fixed order: error, up to date, newer version. UpdateCheckPresenter::outcome() adds
 * this build's version, so QML passes only what the check reported.
 */
#include "app/Shell/UpdateCheckOutcome.h"

#include <QCoreApplication>

#include "MLEngine/Cloud/CloudConfiguration.h"

namespace kelvara {

namespace {
// Q_GADGET, unlike Q_OBJECT, brings no tr(), so this one supplies the translation context.
QString tr(const char* text) { return QCoreApplication::translate("Updates", text); }
}  // namespace

UpdateCheckOutcome UpdateCheckOutcome::of(bool updateAvailable, const QString& latestVersion, const QUrl& downloadPage,
                                          const QString& error, const QString& currentVersion) {
  UpdateCheckOutcome outcome;
  if (!error.isEmpty()) {
    outcome.title = tr("Couldn’t check for updates");
    outcome.message = error;
    outcome.cancelText = tr("OK");
    return outcome;
  }
  if (!updateAvailable) {
    outcome.title = tr("Kelvara is up to date");
    outcome.message = tr("You have the latest version (%1).").arg(currentVersion);
    outcome.cancelText = tr("OK");
    return outcome;
  }
  outcome.title = tr("A new version is available");
  // Both values go in with one arg() call, so a "%2" inside latestVersion is not replaced in turn.
  outcome.message = tr("Kelvara %1 is available. You have %2.").arg(latestVersion, currentVersion);
  outcome.cancelText = tr("Later");
  // Text and page are set together, so the button never appears without something to open.
  if (downloadPage.isValid() && !downloadPage.isEmpty()) {
    outcome.acceptText = tr("Open Download Page");
    outcome.downloadPage = downloadPage;
  }
  return outcome;
}

UpdateCheckOutcome UpdateCheckPresenter::outcome(bool updateAvailable, const QString& latestVersion,
                                                 const QUrl& downloadPage, const QString& error) const {
  return UpdateCheckOutcome::of(updateAvailable, latestVersion, downloadPage, error,
                                QString::fromStdString(cloud::applicationVersion()));
}

}  // namespace kelvara
