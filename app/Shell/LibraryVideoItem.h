#pragma once
// One library video as QML lists hold it: the row a list shows (id text, title, duration, poster)
// with the whole LibraryVideo kept for C++ (the router and the flows take it back out). A plain
// value; copies are independent.

#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "SharedModels/Library/LibraryVideo.h"

namespace kelvara {

struct LibraryVideoItem {
  Q_GADGET
  QML_VALUE_TYPE(libraryVideo)
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(double durationSeconds READ durationSeconds CONSTANT)
  Q_PROPERTY(QString thumbnailPath READ thumbnailPath CONSTANT)
  Q_PROPERTY(QString contentLanguage READ contentLanguage CONSTANT)

 public:
  LibraryVideo video;

  /// Upper-case UUID text.
  QString id() const { return QString::fromStdString(video.id.uuidString()); }
  QString title() const { return QString::fromStdString(video.title); }
  /// -1 when unknown.
  double durationSeconds() const { return video.durationSeconds.value_or(-1); }
  /// "" when the video has no poster yet.
  QString thumbnailPath() const { return QString::fromStdString(video.thumbnailPath.value_or("")); }
  /// The language's raw text, "" when none.
  QString contentLanguage() const;

  bool operator==(const LibraryVideoItem& other) const { return video == other.video; }

  /// Videos as a QML list (each element a LibraryVideoItem).
  static QVariantList toList(const std::vector<LibraryVideo>& videos);
  /// The videos of such a list; elements of another type are skipped.
  static std::vector<LibraryVideo> fromList(const QVariantList& list);
  /// One video as QML gets it (a LibraryVideoItem), or an empty QVariant for none.
  static QVariant toVariant(const std::optional<LibraryVideo>& video);
  /// The video of such a value; none for an empty value or one of another type.
  static std::optional<LibraryVideo> fromVariant(const QVariant& value);
};

/// Upper-case UUID text of an optional id, "" for none.
QString optionalIdText(const std::optional<VideoID>& id);
/// The id of a UUID text (either case); none for "" or anything that is not one.
std::optional<VideoID> optionalIdFromText(const QString& text);

}  // namespace kelvara

Q_DECLARE_METATYPE(kelvara::LibraryVideoItem)
