/*
 * Turns a desktop drop into local file URLs, in three steps. dropItemsFrom splits the MIME data
 * into DropItems, handleDrop goes through them in order, and loadFileUrl makes each one a URL or
 * throws a DropZoneError. handleDrop catches that error for each item, so what reaches the
 * callback is the list of readable files. The functions keep no state between drops, and the work
 * is done before handleDrop returns.
 */
#include "app/Library/DropItemReader.h"

#include "SharedModels/KelvaraLog.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("DropZone");
  return logger;
}

std::string describe(DropZoneError::Kind kind, const QString& payload) {
  switch (kind) {
    case DropZoneError::Kind::unreadableDropItem:
      return "unreadable drop item (payload shape: " + payload.toStdString() + ")";
    case DropZoneError::Kind::notAFileURL:
      return "drop item is not a file URL: " + payload.toStdString();
    case DropZoneError::Kind::unresolvableFileReference:
      return "file-reference URL no longer resolves (file moved/deleted?): " + payload.toStdString();
  }
  return payload.toStdString();
}

// Scheme, host and path: no user name, password, query or fragment.
QString withoutSecrets(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}

}  // namespace

DropZoneError::DropZoneError(Kind kind, const QString& payload) : std::runtime_error(describe(kind, payload)), kind_(kind) {}

QUrl loadFileUrl(const DropItem& item) {
  QUrl url;
  if (const auto* bytes = std::get_if<QByteArray>(&item.payload)) {
    url = QUrl::fromEncoded(*bytes, QUrl::StrictMode);
  } else if (const auto* given = std::get_if<QUrl>(&item.payload)) {
    url = *given;
  } else if (const auto* text = std::get_if<QString>(&item.payload)) {
    // A path goes through fromLocalFile so that '#', '?' and '%' stay part of the file name:
    // "/tmp/a#1.mov" names that file, where parsing it as a URL would cut it at '#'.
    url = text->startsWith(u'/') ? QUrl::fromLocalFile(*text) : QUrl(*text, QUrl::StrictMode);
  }
  // An item without a payload also ends here, since `url` is then still the default, empty one.
  // The error names just the payload's type, not its content.
  if (!url.isValid() || url.isEmpty()) {
    QString shape = QStringLiteral("nil");
    if (std::holds_alternative<QByteArray>(item.payload)) shape = QStringLiteral("Data");
    if (std::holds_alternative<QUrl>(item.payload)) shape = QStringLiteral("URL");
    if (std::holds_alternative<QString>(item.payload)) shape = QStringLiteral("String");
    throw DropZoneError(DropZoneError::Kind::unreadableDropItem, shape);
  }
  if (!url.isLocalFile()) throw DropZoneError(DropZoneError::Kind::notAFileURL, withoutSecrets(url));
  // A file on another host (file://server/…) or an empty path names nothing this machine can open.
  const QString host = url.host();
  const QString path = url.path();
  if ((!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0) || path.isEmpty() ||
      !path.startsWith(u'/')) {
    throw DropZoneError(DropZoneError::Kind::unresolvableFileReference, withoutSecrets(url));
  }
  return QUrl::fromLocalFile(path);
}

void handleDrop(const QList<DropItem>& items, const std::function<void(QList<QUrl>)>& onDrop) {
  QList<QUrl> urls;
  for (const DropItem& item : items) {
    // The try stands inside the loop so that one refused item does not lose the rest.
    try {
      urls.append(loadFileUrl(item));
    } catch (const DropZoneError& e) {
      log().error("Drop: failed to load file URL (registered types: %{public}s): %{public}s",
                  item.registeredTypes.join(u',').toStdString(), std::string(e.what()));
    }
  }
  if (!urls.isEmpty()) {
    onDrop(std::move(urls));
    return;
  }
  log().error("Drop produced no file URLs from %ld provider(s)", static_cast<long>(items.size()));
}

QList<DropItem> dropItemsFrom(const QMimeData& data) {
  QList<DropItem> items;
  if (data.hasFormat(QStringLiteral("text/uri-list"))) {
    // The list's own lines, so an entry Qt cannot parse still counts as an item.
    const QList<QByteArray> lines = data.data(QStringLiteral("text/uri-list")).split('\n');
    for (QByteArray line : lines) {
      // Takes off the '\r' that CRLF line ends leave after the split at '\n'; the empty piece
      // behind the last line end is skipped below.
      line = line.trimmed();
      if (line.isEmpty() || line.startsWith('#')) continue;
      items.append(DropItem{line, data.formats()});
    }
    // Once a uri list is present the text is not looked at, even if the list gave no items.
    return items;
  }
  if (data.hasText()) items.append(DropItem{data.text().trimmed(), data.formats()});
  return items;
}

}  // namespace kelvara
