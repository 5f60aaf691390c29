#include "app/DesignSystem/internal/ImageFileLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <atomic>

namespace kelvara::detail {
namespace {

std::atomic<bool> stopping{false};

void waitForReads();

QThreadPool* pool() {
  static QThreadPool* instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    p->setObjectName(QStringLiteral("ThumbFrame image reads"));
    qAddPostRoutine(waitForReads);
    return p;
  }();
  return instance;
}

void waitForReads() {
  stopping = true;
  pool()->waitForDone(2000);
}

}  // namespace

void ImageFileLoader::load(const QString& path, QObject* receiver, std::function<void(QImage)> done) {
  QPointer<QObject> guard(receiver);
  pool()->start([path, guard = std::move(guard), done = std::move(done)]() mutable {
    QImage image;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      if (file.error() == QFileDevice::NoError) image = QImage::fromData(bytes);
    }
    if (stopping) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [guard = std::move(guard), done = std::move(done), image = std::move(image)]() mutable {
          if (guard) done(std::move(image));
        },
        Qt::QueuedConnection);
  });
}

}  // namespace kelvara::detail
