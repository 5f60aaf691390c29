/*
 * Holds two Booleans that QML can bind to and counts the writes that changed one; setting a value
 * already held neither counts nor signals.
 */
#pragma once
// The gallery's view model: the Booleans its toggles own. Tests only.

#include <QObject>

namespace kelvara::testing {

class GalleryModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool captions READ captions WRITE setCaptions NOTIFY captionsChanged)
  Q_PROPERTY(bool hookTeaser READ hookTeaser WRITE setHookTeaser NOTIFY hookTeaserChanged)

 public:
  bool captions() const { return captions_; }
  bool hookTeaser() const { return hookTeaser_; }
  void setCaptions(bool v) {
    if (captions_ == v) return;
    captions_ = v;
    ++writes;
    Q_EMIT captionsChanged();
  }
  void setHookTeaser(bool v) {
    if (hookTeaser_ == v) return;
    hookTeaser_ = v;
    ++writes;
    Q_EMIT hookTeaserChanged();
  }

  int writes = 0;

 Q_SIGNALS:
  void captionsChanged();
  void hookTeaserChanged();

 private:
  bool captions_ = false;
  // Starts on while `captions_` starts off, so the gallery tests find one toggle in each state.
  bool hookTeaser_ = true;
};

}  // namespace kelvara::testing
