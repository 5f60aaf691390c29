#pragma once
// Small C++ view models the component scenes bind to, as the screens' view models will. Tests only.

#include <QObject>

namespace kelvara::testing {

/// A Boolean owned by C++ (what a DSToggle edits), counting the writes that changed it.
class SwitchModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

 public:
  bool enabled() const { return enabled_; }
  void setEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    ++writes;
    Q_EMIT enabledChanged();
  }
  int writes = 0;

 Q_SIGNALS:
  void enabledChanged();

 private:
  bool enabled_ = false;
};

/// Records button activations.
class ActionModel : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void trigger(const QString& name) {
    last = name;
    ++count;
  }
  QString last;
  int count = 0;
};

}  // namespace kelvara::testing
