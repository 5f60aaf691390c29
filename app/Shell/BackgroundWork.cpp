/*
 * Runs a callback on a detached thread, then posts a second one to the application object, whose
 * event loop runs it on the GUI thread.
 */
#include "app/Shell/BackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <thread>

namespace kelvara {

void deliverOnGuiThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  QMetaObject::invokeMethod(app, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

void runInBackground(std::function<void()> work, std::function<void()> deliver) {
  std::thread([work = std::move(work), deliver = std::move(deliver)]() mutable {
    // An exception leaving a std::thread function ends the process through std::terminate.
    work();
    work = nullptr;  // its captures (service handles) go before the result is seen
    deliverOnGuiThread(std::move(deliver));
  }).detach();
}

}  // namespace kelvara
