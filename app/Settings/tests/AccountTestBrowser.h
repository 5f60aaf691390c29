#pragma once
// Stands in for the desktop's browser in tests: while installed, QDesktopServices hands every
// URL of the given schemes to it instead of starting a program, and it records them.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kelvara::testing {

class AccountTestBrowser : public QObject {
  Q_OBJECT
 public:
  explicit AccountTestBrowser(QStringList schemes = {"http", "https", "file", "javascript"})
      : schemes_(std::move(schemes)) {
    for (const auto& s : schemes_) QDesktopServices::setUrlHandler(s, this, "open");
  }
  ~AccountTestBrowser() override {
    for (const auto& s : schemes_) QDesktopServices::unsetUrlHandler(s);
  }

  QList<QUrl> opened;

 public Q_SLOTS:
  void open(const QUrl& url) { opened << url; }

 private:
  QStringList schemes_;
};

}  // namespace kelvara::testing
