/*
 * Checks the way from a drop to a list of local file URLs. dropItemsFrom splits mime data into
 * items, loadFileUrl turns one item into a file URL or throws a DropZoneError, and handleDrop
 * takes a whole drop, hands the good URLs over in one call and logs the rest. The web addresses in
 * the expected messages have lost their query, fragment and login.
 */
#include <gtest/gtest.h>

#include <QMimeData>

#include "Platform/Log/Log.h"
#include "app/Library/DropItemReader.h"

namespace kelvara {
namespace {

DropItem uriItem(const char* uri) { return DropItem{QByteArray(uri), {"text/uri-list"}}; }

TEST(DropItemReader, EachPayloadShapeToAFileUrlOrItsError) {
  using Kind = DropZoneError::Kind;
  // A row with a path must be accepted; a row without one must throw exactly this kind and
  // message. The defaults only fill the accepted rows, where neither is looked at.
  struct Case {
    const char* name;
    DropItem item;
    std::optional<QString> path;  // none: refused
    Kind kind = Kind::unreadableDropItem;
    const char* message = "";
  };
  // The first row shows percent decoding, %20 becoming a space. A text payload may hold a path or
  // a URL. The host "localhost" counts as this machine, while another host name is refused instead
  // of being taken as a local path.
  const Case cases[] = {
      {"encoded file url", uriItem("file:///home/me/talk%20one.mp4"), "/home/me/talk one.mp4"},
      {"url object", DropItem{QUrl::fromLocalFile("/v/a.mov"), {}}, "/v/a.mov"},
      {"text path", DropItem{QString("/v/b.mkv"), {"text/plain"}}, "/v/b.mkv"},
      {"text url", DropItem{QString("file:///v/c.avi"), {"text/plain"}}, "/v/c.avi"},
      {"localhost", uriItem("file://localhost/v/d.mp4"), "/v/d.mp4"},
      {"nothing", DropItem{}, std::nullopt, Kind::unreadableDropItem, "unreadable drop item (payload shape: nil)"},
      {"garbage text", DropItem{QString("::not a url::"), {}}, std::nullopt, Kind::unreadableDropItem,
       "unreadable drop item (payload shape: String)"},
      {"web url", uriItem("https://example.com/v.mp4?token=SECRET#t=3"), std::nullopt, Kind::notAFileURL,
       "drop item is not a file URL: https://example.com/v.mp4"},
      {"web url with login", DropItem{QUrl("https://me:pw@example.com/v.mp4"), {}}, std::nullopt, Kind::notAFileURL,
       "drop item is not a file URL: https://example.com/v.mp4"},
      {"another host", uriItem("file://server/share/v.mp4"), std::nullopt, Kind::unresolvableFileReference,
       "file-reference URL no longer resolves (file moved/deleted?): file://server/share/v.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path) {
      const QUrl url = loadFileUrl(c.item);
      EXPECT_TRUE(url.isLocalFile());
      EXPECT_EQ(url.toLocalFile(), *c.path);
      continue;
    }
    try {
      loadFileUrl(c.item);
      // Reached only when nothing was thrown; without it, a wrongly accepted item would pass the
      // test.
      ADD_FAILURE() << "accepted";
    } catch (const DropZoneError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(DropItemReader, ADropHandsOverItsFilesOnceInItemOrderAndLogsWhatItSkips) {
  platform::LogCapture capture;
  std::vector<QList<QUrl>> calls;
  const auto onDrop = [&](QList<QUrl> urls) { calls.push_back(std::move(urls)); };

  handleDrop({uriItem("file:///a.mp4"), uriItem("file:///b.mp4"), uriItem("file:///c.mp4")}, onDrop);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (QList<QUrl>{QUrl::fromLocalFile("/a.mp4"), QUrl::fromLocalFile("/b.mp4"),
                                   QUrl::fromLocalFile("/c.mp4")}));

  calls.clear();
  // The refused item comes first, which shows that one failure does not stop the items after it.
  handleDrop({uriItem("https://x.test/page?key=SECRET"), uriItem("file:///b.mp4")}, onDrop);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], QList<QUrl>{QUrl::fromLocalFile("/b.mp4")});
  EXPECT_TRUE(capture.contains(
      "Drop: failed to load file URL (registered types: text/uri-list): drop item is not a file URL: https://x.test/page"));
  EXPECT_FALSE(capture.anywhere("SECRET"));

  calls.clear();
  handleDrop({DropItem{}, DropItem{QString("::"), {"text/plain", "text/html"}}}, onDrop);
  handleDrop({}, onDrop);
  // Without a single usable URL the callback is not run at all, not even with an empty list. The
  // drop of two bad items and the empty drop still log their counts, 2 and 0.
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(capture.contains("registered types: text/plain,text/html"));
  EXPECT_TRUE(capture.contains("Drop produced no file URLs from 2 provider(s)"));
  EXPECT_TRUE(capture.contains("Drop produced no file URLs from 0 provider(s)"));
}

TEST(DropItemReader, MimeDataBecomesOneItemPerListedUri) {
  QMimeData files;
  // Of these five lines, the comment and the blank one give no item. "not a uri" does become an
  // item and is refused only when read, hence three items but two URLs.
  files.setData("text/uri-list", "# a comment\r\nfile:///a.mp4\r\n\r\nfile:///b%20c.mov\r\nnot a uri\r\n");
  const QList<DropItem> items = dropItemsFrom(files);
  ASSERT_EQ(items.size(), 3);
  QList<QUrl> read;
  handleDrop(items, [&](QList<QUrl> urls) { read = std::move(urls); });
  EXPECT_EQ(read, (QList<QUrl>{QUrl::fromLocalFile("/a.mp4"), QUrl::fromLocalFile("/b c.mov")}));

  QMimeData text;
  // Plain text gives one item, and the blanks and line break around the path must be gone once its
  // URL is read.
  text.setText("  /home/me/clip.mp4\n");
  const QList<DropItem> textItems = dropItemsFrom(text);
  ASSERT_EQ(textItems.size(), 1);
  EXPECT_EQ(loadFileUrl(textItems[0]).toLocalFile(), "/home/me/clip.mp4");

  EXPECT_TRUE(dropItemsFrom(QMimeData{}).isEmpty());
}

}  // namespace
}  // namespace kelvara
