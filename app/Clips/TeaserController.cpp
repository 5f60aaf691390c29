/*
 * Plays the start of a clip through a small state machine fed from two sides: the player's reports
 * and a regular tick. start() moves to opening, mediaLoaded() to playing and trouble to failed,
 * until finish() reaches ended; stop() is terminal. MediaPlayerPort turns Qt signals into the
 * reports, and their handlers check the phase first, so late or repeated ones are ignored. Times
 * are counted in ticks, so a stall is noticed only while tick() is being called.
 */
#include "app/Clips/TeaserController.h"

#include <QCoreApplication>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>
#include <vector>

namespace kelvara {

namespace {

// A Qt Multimedia player behind the port; its reports go to the controller.
class MediaPlayerPort final : public TeaserPlayerPort {
 public:
  // The controller is the context object of these connections, but the lambdas capture the port,
  // which can be destroyed earlier; the connections are kept so that the destructor can cut them.
  // watchSink() also runs once here because the player may already have a sink.
  MediaPlayerPort(QMediaPlayer* player, TeaserController* controller) : player_(player), controller_(controller) {
    connections_.push_back(QObject::connect(player, &QMediaPlayer::mediaStatusChanged, controller,
                                            [this](QMediaPlayer::MediaStatus status) { statusChanged(status); }));
    connections_.push_back(QObject::connect(player, &QMediaPlayer::errorOccurred, controller,
                                            [this](QMediaPlayer::Error error, const QString&) {
                                              if (error != QMediaPlayer::NoError) controller_->mediaFailed();
                                            }));
    connections_.push_back(QObject::connect(player, &QMediaPlayer::positionChanged, controller, [this](qint64 ms) {
      controller_->positionChanged(static_cast<double>(ms) / 1000.0);
    }));
    connections_.push_back(
        QObject::connect(player, &QMediaPlayer::videoOutputChanged, controller, [this] { watchSink(); }));
    watchSink();
  }
  ~MediaPlayerPort() override {
    for (const auto& c : connections_) QObject::disconnect(c);
    QObject::disconnect(sinkConnection_);
  }

  void open(const QUrl& file) override {
    if (!player_) return;
    player_->setSource(file);
    // The same source again keeps its loaded state and reports no change.
    const auto status = player_->mediaStatus();
    // setSource() may already have reported the load through statusChanged(); this second call is
    // then ignored, as the phase has left opening.
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) controller_->mediaLoaded();
  }
  void seekToStart() override {
    if (player_) player_->setPosition(0);
  }
  void play() override {
    if (player_) player_->play();
  }
  void pause() override {
    if (player_) player_->pause();
  }
  double position() const override { return player_ ? static_cast<double>(player_->position()) / 1000.0 : 0.0; }

 private:
  void statusChanged(QMediaPlayer::MediaStatus status) {
    switch (status) {
      // Whichever of the three comes first starts playback; the others find the phase at playing
      // and change nothing.
      case QMediaPlayer::LoadedMedia:
      case QMediaPlayer::BufferingMedia:
      case QMediaPlayer::BufferedMedia: controller_->mediaLoaded(); break;
      case QMediaPlayer::InvalidMedia: controller_->mediaFailed(); break;
      case QMediaPlayer::EndOfMedia: controller_->mediaFinished(); break;
      default: break;
    }
  }
  void watchSink() {
    QObject::disconnect(sinkConnection_);
    QVideoSink* sink = player_ ? player_->videoSink() : nullptr;
    if (!sink) return;
    sinkConnection_ = QObject::connect(sink, &QVideoSink::videoFrameChanged, controller_, [this](const QVideoFrame& f) {
      if (f.isValid()) controller_->firstPicture();
    });
  }

  QPointer<QMediaPlayer> player_;
  TeaserController* controller_;
  std::vector<QMetaObject::Connection> connections_;
  QMetaObject::Connection sinkConnection_;
};

}  // namespace

TeaserController::TeaserController(QObject* parent) : QObject(parent) {}

TeaserController::~TeaserController() = default;

QObject* TeaserController::playerObject() const { return player_; }

void TeaserController::setPlayerObject(QObject* player) {
  auto* media = qobject_cast<QMediaPlayer*>(player);
  if (media == player_) return;
  port_.reset();
  player_ = media;
  if (media) port_ = std::make_unique<MediaPlayerPort>(media, this);
  Q_EMIT playerChanged();
}

void TeaserController::setPort(std::unique_ptr<TeaserPlayerPort> port) {
  player_ = nullptr;
  port_ = std::move(port);
}

void TeaserController::setStallSeconds(double seconds) {
  if (stallSeconds_ == seconds) return;
  stallSeconds_ = seconds;
  Q_EMIT timingChanged();
}

void TeaserController::setMessageSeconds(double seconds) {
  if (messageSeconds_ == seconds) return;
  messageSeconds_ = seconds;
  Q_EMIT timingChanged();
}

QString TeaserController::unplayableMessage() {
  return QCoreApplication::translate("HookTeaserPlayer", "Couldn\u2019t play the hook teaser.");
}

int TeaserController::ticksFor(double seconds) const {
  if (!(seconds > 0)) return 0;
  // Rounds up to whole ticks: 0.3 s is 1.5 ticks and gives 2. The small subtraction keeps
  // floating-point noise in a quotient such as 6.0 / 0.2 from adding a tick to the intended 30.
  return static_cast<int>(std::ceil(seconds / tickSeconds - 1e-9));
}

void TeaserController::setPhase(Phase phase, const QString& message) {
  if (phase_ == phase && message_ == message) return;
  phase_ = phase;
  message_ = message;
  Q_EMIT phaseChanged();
}

void TeaserController::start(const QUrl& file, double teaserDuration) {
  if (phase_ == Phase::stopped) return;
  if (phase_ != Phase::idle && file == file_) return;
  if (running() && port_) port_->pause();
  file_ = file;
  duration_ = teaserDuration;
  endedFired_ = false;
  lastPosition_ = 0;
  stillTicks_ = 0;
  failedTicks_ = 0;
  if (pictureShown_) {
    pictureShown_ = false;
    Q_EMIT pictureShownChanged();
  }
  if (!(teaserDuration > 0)) {
    finish();
    return;
  }
  // The phase must be opening before open() is called, since the port may call mediaLoaded() from
  // inside it and that report would otherwise be dropped.
  setPhase(Phase::opening);
  if (port_) port_->open(file);
}

void TeaserController::mediaLoaded() {
  if (phase_ != Phase::opening) return;
  setPhase(Phase::playing);
  if (!port_) return;
  port_->seekToStart();
  port_->play();
}

void TeaserController::positionChanged(double seconds) {
  if (phase_ != Phase::playing || !port_) return;
  // Only pauses; the next tick() finds the halted position at the end and calls finish().
  if (seconds >= duration_) port_->pause();
}

void TeaserController::firstPicture() {
  if (pictureShown_ || !(phase_ == Phase::opening || phase_ == Phase::playing)) return;
  pictureShown_ = true;
  Q_EMIT pictureShownChanged();
}

void TeaserController::mediaFailed() {
  if (phase_ == Phase::opening || phase_ == Phase::playing) fail();
}

void TeaserController::mediaFinished() {
  if (phase_ != Phase::playing) return;
  if (port_) port_->pause();
  finish();
}

void TeaserController::tick() {
  switch (phase_) {
    case Phase::failed:
      if (++failedTicks_ >= ticksFor(messageSeconds_)) finish();
      return;
    case Phase::opening:
    case Phase::playing: break;
    default: return;
  }
  const double position = port_ ? port_->position() : 0.0;
  // With a duration of 5 s the teaser ends from 4.95 s on, so a player that halts just short of
  // the end is not taken for a stall.
  if (position >= duration_ - endSlack) {
    if (port_) port_->pause();
    finish();
    return;
  }
  if (position != lastPosition_) {
    lastPosition_ = position;
    // Movement restarts the count. Opening counts too, so a file that never loads fails after the
    // default 6 s, which is 30 ticks in a row without movement.
    stillTicks_ = 0;
  } else if (++stillTicks_ >= ticksFor(stallSeconds_)) {
    fail();
  }
}

void TeaserController::click() {
  if (!running()) return;
  if (port_) port_->pause();
  finish();
}

void TeaserController::stop() {
  if (phase_ == Phase::stopped) return;
  if (port_) port_->pause();
  setPhase(Phase::stopped, message_);
}

void TeaserController::fail() {
  if (port_) port_->pause();
  failedTicks_ = 0;
  setPhase(Phase::failed, unplayableMessage());
  // With no message time the teaser ends within this call instead of waiting for a tick.
  if (ticksFor(messageSeconds_) == 0) finish();
}

void TeaserController::finish() {
  setPhase(Phase::ended, message_);
  // The phase is already ended when the signal goes out, and the flag is set before it, so a
  // handler that leads back here cannot fire it twice.
  if (endedFired_) return;
  endedFired_ = true;
  Q_EMIT ended();
}

}  // namespace kelvara
