#pragma once
// Hands a result computed on a worker back to a QObject on the GUI thread.
//
// deliver(receiver, fn) may be called from any thread: fn runs later on the application's
// thread, and only while `receiver` is still alive (checked there, where the QPointer may be
// read). Without a QCoreApplication nothing runs.

#include <QPointer>

#include <utility>

#include "app/Foundation/BackgroundWork.h"

namespace kelvara::detail {

template <class Receiver, class Fn>
void deliver(const QPointer<Receiver>& receiver, Fn&& fn) {
  deliverOnGuiThread([receiver, fn = std::forward<Fn>(fn)]() mutable {
    if (receiver) fn(receiver.data());
  });
}

}  // namespace kelvara::detail
