#pragma once
// QML `PlayerVideoLink`: shows a player it does not own in one video output. The player's
// picture goes to `videoOutput` (a VideoOutput item); when `player` becomes another object the
// old player is let go (its output cleared if it still points here) and the new one drawn.
// Writing the same player again changes nothing, so re-binding never disturbs playback.
// On destruction the output is taken back from the player. GUI thread only.

#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class PlayerVideoLink : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* player READ playerObject WRITE setPlayerObject NOTIFY playerChanged)
  Q_PROPERTY(QObject* videoOutput READ videoOutput WRITE setVideoOutput NOTIFY videoOutputChanged)
  /// How many times a player was given the output (tests: a re-bind must not count).
  Q_PROPERTY(int attachments READ attachments NOTIFY playerChanged)

 public:
  explicit PlayerVideoLink(QObject* parent = nullptr);
  ~PlayerVideoLink() override;

  QMediaPlayer* player() const { return player_; }
  QObject* playerObject() const { return player_; }
  /// QML hands a MediaPlayer as a plain object; anything else counts as no player.
  void setPlayerObject(QObject* player) { setPlayer(qobject_cast<QMediaPlayer*>(player)); }
  QObject* videoOutput() const { return output_; }
  int attachments() const { return attachments_; }
  void setPlayer(QMediaPlayer* player);
  void setVideoOutput(QObject* output);

 Q_SIGNALS:
  void playerChanged();
  void videoOutputChanged();

 private:
  void detach();
  void attach();

  QPointer<QMediaPlayer> player_;
  QPointer<QObject> output_;
  int attachments_ = 0;
};

}  // namespace kelvara
