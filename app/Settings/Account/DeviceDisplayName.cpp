/*
 * Turns an account device into a label. The current device gets the computer's name and any other
 * a shortened identifier. The one-argument deviceDisplayName takes that name from
 * currentComputerName, which runs computerNameFrom on first use and keeps the result for the life
 * of the process.
 */
#include "app/Settings/Account/DeviceDisplayName.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTextBoundaryFinder>

namespace kelvara {

namespace {

// The first `count` grapheme clusters of `text`.
QString leadingCharacters(const QString& text, int count) {
  // Works in graphemes, not UTF-16 units, so the cut cannot split a surrogate pair or part a
  // letter from its combining mark.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  qsizetype end = 0;
  while (seen < count) {
    const qsizetype next = finder.toNextBoundary();
    // No boundary left means fewer than `count` clusters: "abc" with 8 comes back whole.
    if (next < 0) return text;
    end = next;
    ++seen;
  }
  return text.left(end);
}

// Removes one pair of matching shell quotes, as machine-info values may carry them.
QString unquoted(QString value) {
  value = value.trimmed();
  // The size check keeps a lone quote, which is its own first and last character, from counting as
  // a pair.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    value = value.mid(1, value.size() - 2);
  }
  return value.trimmed();
}

}  // namespace

QString computerNameFrom(const std::filesystem::path& machineInfo, const QString& hostName) {
  QFile file(QString::fromStdString(machineInfo.string()));
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // A small KEY=VALUE file; anything longer than a few kilobytes is not one.
    const QString text = QString::fromUtf8(file.read(64 * 1024));
    for (const QString& line : text.split(u'\n')) {
      const QString trimmed = line.trimmed();
      if (!trimmed.startsWith(QLatin1String("PRETTY_HOSTNAME="))) continue;
      const QString value = unquoted(trimmed.mid(16));
      // A blank value does not end the search; a later line may still set the name.
      if (!value.isEmpty()) return value;
    }
  }
  return hostName.trimmed();
}

const QString& currentComputerName() {
  static const QString name = computerNameFrom("/etc/machine-info", QSysInfo::machineHostName());
  return name;
}

QString deviceDisplayName(const AccountDevice& device, const QString& computerName) {
  if (device.isCurrent) {
    return computerName.isEmpty() ? QCoreApplication::translate("AccountSettings", "This computer") : computerName;
  }
  return QCoreApplication::translate("AccountSettings", "Computer · ") +
         leadingCharacters(QString::fromStdString(device.deviceId), 8);
}

QString deviceDisplayName(const AccountDevice& device) { return deviceDisplayName(device, currentComputerName()); }

}  // namespace kelvara
