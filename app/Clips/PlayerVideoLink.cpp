#include "app/Clips/PlayerVideoLink.h"

namespace kelvara {

PlayerVideoLink::PlayerVideoLink(QObject* parent) : QObject(parent) {}

PlayerVideoLink::~PlayerVideoLink() { detach(); }

void PlayerVideoLink::detach() {
  // Only our own output is taken back: another view may have been given the player since.
  if (player_ && output_ && player_->videoOutput() == output_) player_->setVideoOutput(nullptr);
}

void PlayerVideoLink::attach() {
  if (!player_ || !output_ || player_->videoOutput() == output_) return;
  player_->setVideoOutput(output_.data());
  ++attachments_;
}

void PlayerVideoLink::setPlayer(QMediaPlayer* player) {
  if (player_ == player) return;
  detach();
  player_ = player;
  attach();
  Q_EMIT playerChanged();
}

void PlayerVideoLink::setVideoOutput(QObject* output) {
  if (output_ == output) return;
  detach();
  output_ = output;
  attach();
  Q_EMIT videoOutputChanged();
}

}  // namespace kelvara
