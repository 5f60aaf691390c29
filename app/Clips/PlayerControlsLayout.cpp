/*
 * Holds the state a player view feeds in and turns it into control texts and change signals.
 * Changes of style, hover and playing emit layoutChanged, while position and duration emit
 * timeChanged, so a moving position does not re-evaluate the layout bindings. The static helpers
 * read no object state.
 */
#include "app/Clips/PlayerControlsLayout.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "app/Clips/TunerParts.h"

namespace kelvara {

std::optional<PlayerControlsStyle> PlayerControlsLayout::styleFromRaw(int raw) {
  switch (raw) {
    case 0:
      return PlayerControlsStyle::none;
    case 1:
      return PlayerControlsStyle::inline_;
    case 2:
      return PlayerControlsStyle::floating;
    case 3:
      return PlayerControlsStyle::minimal;
    default:
      return std::nullopt;
  }
}

QString PlayerControlsLayout::clockText(qint64 milliseconds) {
  // As every clip time of the list and the editor is shown.
  return formatMinutesSeconds(static_cast<double>(milliseconds) / 1000.0);
}

QString PlayerControlsLayout::playbackTimeText(qint64 positionMs, qint64 durationMs) {
  if (durationMs <= 0) return clockText(positionMs);
  // The position is capped at the duration, so 12600 ms of 12000 ms gives "0:12 / 0:12" rather
  // than "0:13 / 0:12".
  return clockText(std::min(positionMs, durationMs)) + QStringLiteral(" / ") + clockText(durationMs);
}

PlayerControlsLayout::PlayerControlsLayout(QObject* parent) : QObject(parent) {}

// The raw number is kept even when it names no style: after 7, controlsStyle() returns 7 while
// style() gives none.
void PlayerControlsLayout::setControlsStyle(int v) {
  if (raw_ == v) return;
  raw_ = v;
  Q_EMIT layoutChanged();
}

void PlayerControlsLayout::setHovered(bool v) {
  if (hovered_ == v) return;
  hovered_ = v;
  Q_EMIT layoutChanged();
}

void PlayerControlsLayout::setPlaying(bool v) {
  if (playing_ == v) return;
  playing_ = v;
  Q_EMIT layoutChanged();
}

void PlayerControlsLayout::setPosition(qint64 v) {
  if (position_ == v) return;
  position_ = v;
  Q_EMIT timeChanged();
}

void PlayerControlsLayout::setDuration(qint64 v) {
  if (duration_ == v) return;
  duration_ = v;
  Q_EMIT timeChanged();
}

QString PlayerControlsLayout::playPauseSymbol() const {
  return playing_ ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString PlayerControlsLayout::playPauseLabel() const {
  return playing_ ? QCoreApplication::translate("PlayerControls", "Pause")
                  : QCoreApplication::translate("PlayerControls", "Play");
}

}  // namespace kelvara
