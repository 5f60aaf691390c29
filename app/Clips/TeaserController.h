#pragma once
// QML `TeaserController`: the rules of the hook teaser player (HookTeaserPlayer.qml), which plays
// the first `teaserDuration` seconds of a rendered clip and then reports its end once.
//
// - start(file, d): with d not greater than 0 (or NaN) the teaser ends at once and no file is
//   opened. Otherwise the file is opened; once it is loaded the player seeks to 0 and plays.
//   A second start with the same file changes nothing; another file starts over.
// - Playback halts by itself at d: the backends have no end time of their own, so the first
//   position report at or past d pauses the player (that is no end report yet).
// - tick() (every tickSeconds, while shown): a position at or past d − endSlack pauses and ends.
// - click(): pauses and ends at once. stop() (the view goes away): pauses, never ends.
// - A file that cannot be played (an error, invalid media) or whose position stands still for
//   stallSeconds of ticks after the start fails: the player pauses, `message` says so for
//   messageSeconds of ticks (a click ends it sooner) and then the teaser ends. A file that is
//   over before d ends the teaser as soon as the player says so.
// - `ended` fires at most once per start, and never after stop().
// The controller counts ticks, not wall time, so its rules hold on a busy machine and tests
// drive them without a clock. GUI thread only; the player is not owned.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QMediaPlayer;

namespace kelvara {

/// What the controller asks of a media player (times in seconds). The player's reports come
/// back through the controller's media…() calls.
class TeaserPlayerPort {
 public:
  virtual ~TeaserPlayerPort() = default;
  /// Starts loading the file; mediaLoaded() or mediaFailed() follows.
  virtual void open(const QUrl& file) = 0;
  virtual void seekToStart() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual double position() const = 0;
};

class TeaserController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  /// A MediaPlayer (QMediaPlayer) to drive; anything else counts as none.
  Q_PROPERTY(QObject* player READ playerObject WRITE setPlayerObject NOTIFY playerChanged)
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  /// The teaser is under way: ticks matter (opening, playing, or showing its failure).
  Q_PROPERTY(bool running READ running NOTIFY phaseChanged)
  /// A first picture of the file arrived (the placeholder gives way).
  Q_PROPERTY(bool pictureShown READ pictureShown NOTIFY pictureShownChanged)
  /// Why the teaser could not play, "" while nothing failed.
  Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
  Q_PROPERTY(double stallSeconds READ stallSeconds WRITE setStallSeconds NOTIFY timingChanged)
  Q_PROPERTY(double messageSeconds READ messageSeconds WRITE setMessageSeconds NOTIFY timingChanged)

 public:
  enum class Phase { idle, opening, playing, failed, ended, stopped };
  Q_ENUM(Phase)

  static constexpr double tickSeconds = 0.2;
  static constexpr double endSlack = 0.05;

  explicit TeaserController(QObject* parent = nullptr);
  ~TeaserController() override;

  QObject* playerObject() const;
  void setPlayerObject(QObject* player);
  /// Tests: drive this port instead of a MediaPlayer.
  void setPort(std::unique_ptr<TeaserPlayerPort> port);

  Phase phase() const { return phase_; }
  bool running() const { return phase_ == Phase::opening || phase_ == Phase::playing || phase_ == Phase::failed; }
  bool pictureShown() const { return pictureShown_; }
  QString message() const { return message_; }
  double stallSeconds() const { return stallSeconds_; }
  void setStallSeconds(double seconds);
  double messageSeconds() const { return messageSeconds_; }
  void setMessageSeconds(double seconds);
  double teaserDuration() const { return duration_; }

  /// The text shown when the file cannot be played.
  static QString unplayableMessage();

  Q_INVOKABLE void start(const QUrl& file, double teaserDuration);
  Q_INVOKABLE void tick();
  Q_INVOKABLE void click();
  Q_INVOKABLE void stop();

  // The player's reports.
  void mediaLoaded();
  void mediaFailed();
  void mediaFinished();
  void positionChanged(double seconds);
  void firstPicture();

 Q_SIGNALS:
  void ended();
  void playerChanged();
  void phaseChanged();
  void pictureShownChanged();
  void timingChanged();

 private:
  void setPhase(Phase phase, const QString& message = {});
  void finish();
  void fail();
  int ticksFor(double seconds) const;

  std::unique_ptr<TeaserPlayerPort> port_;
  QPointer<QMediaPlayer> player_;
  Phase phase_ = Phase::idle;
  QUrl file_;
  double duration_ = 0;
  bool pictureShown_ = false;
  bool endedFired_ = false;
  QString message_;
  double stallSeconds_ = 6.0;
  double messageSeconds_ = 3.0;
  double lastPosition_ = 0;
  int stillTicks_ = 0;
  int failedTicks_ = 0;
};

}  // namespace kelvara
