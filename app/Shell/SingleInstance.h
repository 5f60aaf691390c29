#pragma once
// One running copy per user and session: the copy that owns the session-bus name
// "com.kelvaraworks.app" is the primary; any later copy hands its deep links (or a plain
// activation) to the primary over org.freedesktop.Application and ends. The bus name decides
// atomically, so of two copies started together exactly one becomes the primary.
//
// Call `claim` right after the application object exists and before anything touches the data
// folder. Main thread only. The primary's object is exported before the name is requested, so a
// second copy never finds the name without the interface behind it; calls that arrive before the
// event loop runs wait in the bus connection and are delivered once it does. Only callers with
// this process's user id are served.

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace kelvara {

namespace detail {
class ApplicationBusObject;
class LocalInstanceChannel;
}

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* busName = "com.kelvaraworks.app";
  static constexpr const char* objectPath = "/com/kelvaraworks/app";

  enum class Outcome {
    primary,    ///< this copy runs the application
    forwarded,  ///< another copy runs it and has received our activation: exit 0
    failed,     ///< another copy owns the name but could not be reached (logged): exit non-zero
  };

  explicit SingleInstance(QObject* parent = nullptr);
  ~SingleInstance() override;

  /// Decides this copy's role. `uris` are the deep links of this copy's command line; a
  /// secondary copy sends them (or an activation when there are none) with `platformData`
  /// (activation token, startup id). Without a session bus the same rule runs over a lock file
  /// and a local socket in the user's runtime folder (logged).
  Outcome claim(const QStringList& uris, const QVariantMap& platformData);

  /// The standard platform data of this launch: "activation-token" from XDG_ACTIVATION_TOKEN and
  /// "desktop-startup-id" from DESKTOP_STARTUP_ID, when set.
  static QVariantMap platformDataFromEnvironment();

 Q_SIGNALS:
  /// Another copy was started (with or without links): bring the window forward.
  void activationRequested(const QVariantMap& platformData);
  /// Another copy was started with these links.
  void urisReceived(const QStringList& uris);

 private:
  Outcome claimWithoutBus(const QStringList& uris);

  std::unique_ptr<detail::ApplicationBusObject> busObject_;
  std::unique_ptr<detail::LocalInstanceChannel> channel_;
  bool registered_ = false;
};

}  // namespace kelvara
