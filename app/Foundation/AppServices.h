#pragma once
// The services a QML engine's screens use, so that a view model QML declares
// (`LibraryViewModel { id: library }`) obtains them in C++ rather than through handles passed
// from parent to child.
//
// Contract
// - One registry per engine: of(engine) makes it on first use, as a child of the engine (it
//   dies with the engine). The application fills it once the container is built, which may be
//   after the window shows: provide() each service, then markReady(); or fail() with the reason
//   the services will never come. Tests fill it the same way (or hand services to the model
//   directly, through its C++ setter, with no engine at all).
// - Services are kept by type: a value (ServiceHandles) or a pointer (SettingsHooks*), each
//   owned elsewhere and outliving the engine.
// - whenReady(model, use) is for a QML-made model in componentComplete(): `use` runs at once
//   when the registry is ready, else once it becomes ready (never after `model` is gone); it
//   never runs for an object that no engine made, nor after fail(). Until then the model shows
//   its loading state.
// GUI thread only.

#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <typeindex>

class QQmlEngine;

namespace kelvara {

class AppServices : public QObject {
  Q_OBJECT

 public:
  static AppServices& of(QQmlEngine& engine);
  /// The registry of the engine that made `object`; null for an object made outside QML.
  static AppServices* of(const QObject* object);
  static void whenReady(QObject* model, std::function<void(const AppServices&)> use);

  template <class T>
  void provide(T service) {
    services_[std::type_index(typeid(T))] = std::move(service);
  }
  /// The service of type T, if provided.
  template <class T>
  std::optional<T> get() const {
    const auto it = services_.find(std::type_index(typeid(T)));
    if (it == services_.end()) return std::nullopt;
    return std::any_cast<T>(it->second);
  }

  bool isReady() const { return ready_; }
  /// Once; later calls are ignored.
  void markReady();
  const QString& error() const { return error_; }
  void fail(const QString& reason);

 Q_SIGNALS:
  void ready();
  void failed();

 private:
  explicit AppServices(QObject* parent) : QObject(parent) {}

  std::map<std::type_index, std::any> services_;
  bool ready_ = false;
  QString error_;
};

}  // namespace kelvara
