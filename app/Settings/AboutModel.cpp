/*
 * Builds the version line from the running application's BuildInfo and passes website() to the
 * desktop's URL handler.
 */
#include "app/Settings/AboutModel.h"

#include <QDesktopServices>

#include "app/Settings/BuildInfo.h"

namespace kelvara {

QString AboutModel::versionLine() const { return aboutVersionLine(BuildInfo::application()); }

void AboutModel::openWebsite() const { QDesktopServices::openUrl(website()); }

}  // namespace kelvara
