#pragma once
// Records the addresses the application asks the desktop to open (QDesktopServices hands them
// to a handler registered for their scheme instead of the browser). Tests only.

#include <QList>
#include <QObject>
#include <QUrl>

namespace kelvara::testing {

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened.append(url); }
};

}  // namespace kelvara::testing
