#pragma once
// QML `PlayerAudioRoute`: gives a player its sound when this computer has somewhere to play it.
// With at least one audio output device (QMediaDevices::audioOutputs(), read once when the
// player is set) the player gets an AudioOutput of this object's own on the default device;
// without one (a headless session, a machine with no sound card) it gets none and plays the
// picture silently, which the media backends handle, where an output with no device can fail.
// The route changes nothing else on the player (volume, mute, looping). GUI thread only.

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class PlayerAudioRoute : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* player READ playerObject WRITE setPlayerObject NOTIFY routeChanged)
  Q_PROPERTY(bool audible READ audible NOTIFY routeChanged)

 public:
  explicit PlayerAudioRoute(QObject* parent = nullptr);

  /// Whether this computer lists any audio output device now.
  static bool hasOutputDevice();

  QMediaPlayer* player() const { return player_; }
  QObject* playerObject() const { return player_; }
  /// QML hands a MediaPlayer as a plain object; anything else counts as no player.
  void setPlayerObject(QObject* player) { setPlayer(qobject_cast<QMediaPlayer*>(player)); }
  void setPlayer(QMediaPlayer* player);
  /// The player has our audio output.
  bool audible() const;

 Q_SIGNALS:
  void routeChanged();

 private:
  QPointer<QMediaPlayer> player_;
  QPointer<QAudioOutput> output_;
};

}  // namespace kelvara
