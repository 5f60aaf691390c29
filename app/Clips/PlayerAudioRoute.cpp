/*
 * Connects the clip preview's player to an audio output when the machine has one, and lets it play
 * silently otherwise.
 */
#include "app/Clips/PlayerAudioRoute.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& logger() {
  static const platform::Logger log = KelvaraLog::makeLogger("App");
  return log;
}

}  // namespace

PlayerAudioRoute::PlayerAudioRoute(QObject* parent) : QObject(parent) {}

bool PlayerAudioRoute::hasOutputDevice() { return !QMediaDevices::audioOutputs().isEmpty(); }

bool PlayerAudioRoute::audible() const { return player_ && output_ && player_->audioOutput() == output_; }

void PlayerAudioRoute::setPlayer(QMediaPlayer* player) {
  if (player_ == player) return;
  // Detaches the old player only if it still uses this object's output; one assigned elsewhere is
  // left alone.
  if (player_ && output_ && player_->audioOutput() == output_) player_->setAudioOutput(nullptr);
  player_ = player;
  if (player_) {
    if (hasOutputDevice()) {
      // Created on first need, owned by this object and reused for later players.
      if (!output_) output_ = new QAudioOutput(this);
      player_->setAudioOutput(output_);
    } else {
      logger().info("No audio output device: the clip preview plays without sound");
    }
  }
  Q_EMIT routeChanged();
}

}  // namespace kelvara
