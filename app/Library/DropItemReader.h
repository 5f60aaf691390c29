#pragma once
// What the import page's drop zone makes of a drop: one local file path per dropped item that
// names a file, in the order of the items. The drop zone's looks live in QML; this is the part
// that can be wrong.
//
// A desktop drop arrives as MIME data: "text/uri-list" holds one URL per item, and plain text
// may hold a path. Each becomes a DropItem, read in order, never in parallel. An item that names
// no local file is logged (category "DropZone") and skipped; nothing is shown to the user.
//
// A link dragged from a browser can carry an access token in its query: the text of a refused
// web URL keeps its scheme, host and path only.

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <stdexcept>
#include <variant>

namespace kelvara {

/// One dropped item: its payload as the drag source offered it.
struct DropItem {
  /// none: the item had nothing to give; bytes: a URL in its encoded form; a URL; a text.
  std::variant<std::monostate, QByteArray, QUrl, QString> payload;
  QStringList registeredTypes;  ///< the MIME types the item came under, for the log
};

class DropZoneError : public std::runtime_error {
 public:
  enum class Kind { unreadableDropItem, notAFileURL, unresolvableFileReference };
  DropZoneError(Kind kind, const QString& payload);
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

/// The item's local file path as a file URL (a "file:" URL without a foreign host; a text
/// starting with "/" is a path). Throws DropZoneError.
QUrl loadFileUrl(const DropItem& item);

/// Reads the items in order and calls `onDrop` once with every file URL read, unless there was
/// none; failures are logged.
void handleDrop(const QList<DropItem>& items, const std::function<void(QList<QUrl>)>& onDrop);

/// The items of a drop's MIME data: each URL of its uri list, else its text as one item.
QList<DropItem> dropItemsFrom(const QMimeData& data);

}  // namespace kelvara
