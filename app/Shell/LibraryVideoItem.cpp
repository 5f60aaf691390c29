/*
 * Moves library videos between C++ and QML by wrapping them in a QVariant and unwrapping them
 * again, with plain text forms for ids and languages. Absent values become an empty text or an
 * empty QVariant.
 */
#include "app/Shell/LibraryVideoItem.h"

#include "Platform/Json/RawEnum.h"
#include "app/Foundation/QtText.h"

namespace kelvara {

QString LibraryVideoItem::contentLanguage() const {
  if (!video.contentLanguage) return {};
  return rawName(*video.contentLanguage);
}

QVariantList LibraryVideoItem::toList(const std::vector<LibraryVideo>& videos) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(videos.size()));
  for (const auto& v : videos) list.append(QVariant::fromValue(LibraryVideoItem{v}));
  return list;
}

QVariant LibraryVideoItem::toVariant(const std::optional<LibraryVideo>& video) {
  return video ? QVariant::fromValue(LibraryVideoItem{*video}) : QVariant();
}

std::optional<LibraryVideo> LibraryVideoItem::fromVariant(const QVariant& value) {
  // The exact type is tested first because value() on another type would return a default-made
  // item, which would pass for a real video.
  if (value.metaType() != QMetaType::fromType<LibraryVideoItem>()) return std::nullopt;
  return value.value<LibraryVideoItem>().video;
}

std::vector<LibraryVideo> LibraryVideoItem::fromList(const QVariantList& list) {
  std::vector<LibraryVideo> videos;
  for (const QVariant& element : list) {
    // Order is kept, but skipped elements leave no gap, so indexes in the result can differ from
    // those in the list.
    if (element.metaType() == QMetaType::fromType<LibraryVideoItem>()) videos.push_back(element.value<LibraryVideoItem>().video);
  }
  return videos;
}

QString optionalIdText(const std::optional<VideoID>& id) {
  return id ? QString::fromStdString(id->uuidString()) : QString();
}

std::optional<VideoID> optionalIdFromText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return VideoID::parse(text.toStdString());
}

}  // namespace kelvara
