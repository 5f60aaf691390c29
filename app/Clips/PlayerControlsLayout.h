#pragma once
// QML `PlayerControlsLayout`: what RoundedPlayerView draws over the picture for a controls style
// (the player view's raw values), and the texts of those controls.
//
//   0 none      nothing (the picture alone)
//   1 inline    a bar docked along the bottom edge: play/pause, scrubber, time
//   2 floating  a panel floating above the bottom edge: play/pause, scrubber, time
//   3 minimal   one round play/pause button in the middle
//   any other value draws nothing, as 0 does.
//
// Controls other than none show while the pointer is over the view or while the player is not
// playing (paused, stopped, not yet started), so they never hide a picture that stands still.
// Times are milliseconds in, "%d:%02d" out, rounded to the nearest second (halves away from
// zero); a negative or unknown duration shows the position alone. GUI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace kelvara {

enum class PlayerControlsStyle { none = 0, inline_ = 1, floating = 2, minimal = 3 };

class PlayerControlsLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int controlsStyle READ controlsStyle WRITE setControlsStyle NOTIFY layoutChanged)
  Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY layoutChanged)
  Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY layoutChanged)
  Q_PROPERTY(qint64 position READ position WRITE setPosition NOTIFY timeChanged)
  Q_PROPERTY(qint64 duration READ duration WRITE setDuration NOTIFY timeChanged)
  Q_PROPERTY(bool hasControls READ hasControls NOTIFY layoutChanged)
  Q_PROPERTY(bool docked READ docked NOTIFY layoutChanged)
  Q_PROPERTY(bool floating READ floating NOTIFY layoutChanged)
  Q_PROPERTY(bool minimal READ minimal NOTIFY layoutChanged)
  Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY layoutChanged)
  Q_PROPERTY(QString playPauseSymbol READ playPauseSymbol NOTIFY layoutChanged)
  Q_PROPERTY(QString playPauseLabel READ playPauseLabel NOTIFY layoutChanged)
  Q_PROPERTY(QString timeText READ timeText NOTIFY timeChanged)

 public:
  static std::optional<PlayerControlsStyle> styleFromRaw(int raw);
  /// "%d:%02d" of a time in milliseconds, rounded to whole seconds.
  static QString clockText(qint64 milliseconds);
  /// "0:03 / 0:12"; the position alone when the duration is not known (≤ 0).
  static QString playbackTimeText(qint64 positionMs, qint64 durationMs);

  explicit PlayerControlsLayout(QObject* parent = nullptr);

  int controlsStyle() const { return raw_; }
  bool hovered() const { return hovered_; }
  bool playing() const { return playing_; }
  qint64 position() const { return position_; }
  qint64 duration() const { return duration_; }
  void setControlsStyle(int v);
  void setHovered(bool v);
  void setPlaying(bool v);
  void setPosition(qint64 v);
  void setDuration(qint64 v);

  PlayerControlsStyle style() const { return styleFromRaw(raw_).value_or(PlayerControlsStyle::none); }
  bool hasControls() const { return style() != PlayerControlsStyle::none; }
  bool docked() const { return style() == PlayerControlsStyle::inline_; }
  bool floating() const { return style() == PlayerControlsStyle::floating; }
  bool minimal() const { return style() == PlayerControlsStyle::minimal; }
  bool controlsShown() const { return hasControls() && (hovered_ || !playing_); }
  QString playPauseSymbol() const;
  QString playPauseLabel() const;
  QString timeText() const { return playbackTimeText(position_, duration_); }

 Q_SIGNALS:
  void layoutChanged();
  void timeChanged();

 private:
  int raw_ = 0;
  bool hovered_ = false;
  bool playing_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
};

}  // namespace kelvara
