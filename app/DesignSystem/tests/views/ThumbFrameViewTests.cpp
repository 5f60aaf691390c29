// The picture tile: placeholder, images read off the GUI thread, failed and slow loads, and
// loads overtaken by newer ones.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <QPainter>

#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/PaintedShapeItem.h"
#include "app/DesignSystem/ThumbFrame.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "app/DesignSystem/tests/views/SlowFile.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

QByteArray jpegOf(QColor color) {
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  return bytes;
}

std::filesystem::path writeFile(const char* name, const QByteArray& bytes) {
  const auto path = makeTempDir("tiles") / name;
  QFile f(QString::fromStdString(path.string()));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

QUrl urlOf(const std::filesystem::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// A painted shape that counts its paints.
class CountedShape : public PaintedShapeItem {
 public:
  int paints = 0;

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override {
    ++paints;
    painter.fillRect(box, QColor(30, 200, 60));
  }
};

// A painted shape of a named look (a flat colour), counting the times it is painted.
class LookShape : public PaintedShapeItem {
 public:
  LookShape(QString tag, QColor color) : tag_(std::move(tag)), color_(color) {}
  int paints = 0;
  void setColor(QColor color) {
    color_ = color;
    repaint();
  }

 protected:
  void paintContent(QPainter& painter, const QRectF& box) override {
    ++paints;
    painter.fillRect(box, color_);
  }
  QString lookKey() const override { return tag_ + QLatin1Char('|') + color_.name(); }

 private:
  QString tag_;
  QColor color_;
};

class ThumbFrameViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(view.loadFile(scene("Thumb.qml")), nullptr);
    tile = qobject_cast<ThumbFrame*>(view.item("tile"));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(view.waitFor([&] { return tile->placeholderReady(); }));
    placeholder = view.grab().copy(QRect(view.toWindow(tile, QPointF(0, 0)).toPoint(), QSize(320, 180)));
  }
  QColor centre() { return view.pixelAt(tile, {160, 60}); }
  bool showsPlaceholder() {
    return view.grab().copy(QRect(view.toWindow(tile, QPointF(0, 0)).toPoint(), QSize(320, 180))) == placeholder;
  }
  bool loaded() { return view.waitFor([&] { return tile->imageLoaded(); }); }

  ViewHarness view{{480, 220}};
  ThumbFrame* tile = nullptr;
  QImage placeholder;
};

TEST_F(ThumbFrameViews, WithoutAPathThePlaceholderShows) {
  EXPECT_FALSE(tile->loading());
  EXPECT_FALSE(tile->loadFailed());
  EXPECT_FALSE(tile->imageLoaded());
  // Artwork, not the bare backing.
  EXPECT_FALSE(colorNear(centre(), DSColor::bg3.toQColor(), 6)) << describe(centre());
  // The corners are rounded: the page shows in the very corner.
  EXPECT_EQ(view.pixelAt(tile, {0.5, 0.5}), DSColor::bg1.toQColor());
}

// The artwork is painted on a worker: a new look shows the backing, never a GUI-thread paint,
// until it arrives; the same look again (a row or card made anew) has it at once.
TEST_F(ThumbFrameViews, ANewLookShowsTheBackingUntilItsArtworkArrivesAndALookSeenBeforeShowsAtOnce) {
  tile->setSeed(777001);
  EXPECT_FALSE(tile->placeholderReady());
  EXPECT_EQ(tile->content().picture, ThumbFrameContent::Picture::none);
  EXPECT_TRUE(colorNear(centre(), DSColor::bg3.toQColor(), 1)) << describe(centre());
  ASSERT_TRUE(view.waitFor([&] { return tile->placeholderReady(); }));
  EXPECT_EQ(tile->content().picture, ThumbFrameContent::Picture::placeholder);

  // What shows is what painting the artwork in place gives.
  ThumbFrameContent inline_ = tile->content();
  inline_.placeholder = QImage();
  QImage expected(320, 180, QImage::Format_ARGB32_Premultiplied);
  expected.fill(DSColor::bg1.toQColor());
  {
    QPainter p(&expected);
    ThumbFramePainter::paint(p, QRectF(0, 0, 320, 180), inline_);
  }
  for (const QPointF at : {QPointF(160, 60), QPointF(40, 150), QPointF(290, 30)}) {
    EXPECT_TRUE(colorNear(view.pixelAt(tile, at), expected.pixelColor(at.toPoint()), 3))
        << describe(view.pixelAt(tile, at)) << " vs " << describe(expected.pixelColor(at.toPoint()));
  }

  // A hidden tile of the first look (seed 42) comes on screen.
  auto* twin = qobject_cast<ThumbFrame*>(view.item("twin"));
  ASSERT_TRUE(twin);
  EXPECT_FALSE(twin->placeholderReady());
  twin->setVisible(true);
  EXPECT_TRUE(twin->placeholderReady());
  EXPECT_EQ(twin->content().picture, ThumbFrameContent::Picture::placeholder);
}

TEST_F(ThumbFrameViews, AnImageFillsTheTileAndUnreadableFilesFallBackToThePlaceholder) {
  tile->setImagePath(urlOf(writeFile("red.jpg", jpegOf(QColor(220, 40, 30)))));
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(colorNear(centre(), QColor(220, 40, 30), 6)) << describe(centre());
  EXPECT_TRUE(colorNear(view.pixelAt(tile, {2, 90}), QColor(220, 40, 30), 6));

  struct Case {
    const char* name;
    std::filesystem::path path;
  };
  const Case failures[] = {
      {"missing file", makeTempDir("none") / "missing.jpg"},
      {"text file", writeFile("notes.jpg", "this is not an image\n")},
      {"empty file", writeFile("empty.jpg", "")},
      {"truncated image", writeFile("cut.jpg", jpegOf(Qt::blue).left(40))},
      {"folder", makeTempDir("folder.jpg")},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    tile->setImagePath(urlOf(c.path));
    ASSERT_TRUE(view.waitFor([&] { return tile->loadFailed(); }));
    EXPECT_FALSE(tile->imageLoaded());
    EXPECT_TRUE(showsPlaceholder());
  }
  // Only files on this computer are read.
  tile->setImagePath(QUrl("https://example.com/still.jpg"));
  EXPECT_TRUE(tile->loadFailed());
  EXPECT_TRUE(showsPlaceholder());
  tile->setImagePath(QUrl());
  EXPECT_FALSE(tile->loadFailed());
  EXPECT_TRUE(showsPlaceholder());
}

TEST_F(ThumbFrameViews, ASlowFileShowsTheBackingWithOverlaysUntilItArrives) {
  SlowFile slow(makeTempDir("slow") / "still.jpg");
  tile->setProperty("time", "12:34");
  tile->setImagePath(urlOf(slow.path()));
  EXPECT_TRUE(tile->loading());
  view.wait(100);
  // Only the backing colour under the picture; the time badge is still drawn.
  EXPECT_TRUE(colorNear(centre(), DSColor::bg3.toQColor(), 1)) << describe(centre());
  const QColor badge = view.pixelAt(tile, {320 - 8, 180 - 8});
  EXPECT_LT(badge.red(), DSColor::bg3.red - 8) << describe(badge);
  view.saveScreenshot("loading");

  ASSERT_TRUE(slow.release(jpegOf(QColor(40, 200, 90))));
  ASSERT_TRUE(loaded());
  EXPECT_FALSE(tile->loading());
  EXPECT_TRUE(colorNear(centre(), QColor(40, 200, 90), 6)) << describe(centre());
}

TEST_F(ThumbFrameViews, AnOlderLoadFinishingLateNeverReplacesTheNewerPicture) {
  SlowFile slow(makeTempDir("slow") / "old.jpg");
  tile->setImagePath(urlOf(slow.path()));
  tile->setImagePath(urlOf(writeFile("new.jpg", jpegOf(QColor(40, 90, 220)))));
  ASSERT_TRUE(loaded());
  ASSERT_TRUE(slow.release(jpegOf(QColor(220, 40, 30))));
  // Give the old read time to finish and its result time to arrive.
  view.wait(300);
  EXPECT_TRUE(colorNear(centre(), QColor(40, 90, 220), 6)) << describe(centre());
}

TEST_F(ThumbFrameViews, LeavingTheScreenDropsTheLoadAndComingBackLoadsAgain) {
  SlowFile slow(makeTempDir("slow") / "still.jpg");
  tile->setImagePath(urlOf(slow.path()));
  tile->setVisible(false);
  EXPECT_FALSE(tile->loading());
  ASSERT_TRUE(slow.release(jpegOf(QColor(220, 40, 30))));
  view.wait(300);
  EXPECT_FALSE(tile->imageLoaded());

  tile->setVisible(true);
  EXPECT_TRUE(tile->loading());
  ASSERT_TRUE(slow.release(jpegOf(QColor(40, 200, 90))));
  ASSERT_TRUE(loaded());
  EXPECT_TRUE(colorNear(centre(), QColor(40, 200, 90), 6)) << describe(centre());
}

TEST_F(ThumbFrameViews, LabelAndTimeBringTheLegibilityGradientAndProgressFillsItsShare) {
  const QColor bottomBefore = view.pixelAt(tile, {160, 176});
  tile->setProperty("label", "IMPORTED");
  view.wait(50);
  const QColor bottomAfter = view.pixelAt(tile, {160, 176});
  EXPECT_LT(bottomAfter.red() + bottomAfter.green() + bottomAfter.blue(),
            bottomBefore.red() + bottomBefore.green() + bottomBefore.blue() - 20);
  // The top half is untouched by it.
  EXPECT_EQ(view.pixelAt(tile, {160, 60}), placeholder.pixelColor(160, 60));

  tile->setProperty("progress", 0.5);
  view.wait(50);
  // The fill runs from 6 to 6 + (320 − 12) · 0.5 = 160, 2 high, 6 above the bottom.
  EXPECT_TRUE(colorNear(view.pixelAt(tile, {20, 180 - 7}), DSColor::accent.toQColor(), 3));
  EXPECT_TRUE(colorNear(view.pixelAt(tile, {150, 180 - 7}), DSColor::accent.toQColor(), 3));
  EXPECT_FALSE(colorNear(view.pixelAt(tile, {170, 180 - 7}), DSColor::accent.toQColor(), 40));
}

TEST_F(ThumbFrameViews, PortraitTileShowsTheCentreOfALandscapeStill) {
  auto* portrait = qobject_cast<ThumbFrame*>(view.item("portrait"));
  const auto still = writeTwoToneStill("two.jpg", QSize(640, 360), QColor(220, 40, 30), QColor(40, 90, 220));
  portrait->setImagePath(urlOf(still));
  ASSERT_TRUE(view.waitFor([&] { return portrait->imageLoaded(); }));
  // 9 : 16 of a 16 : 9 still is its middle third: red on the left of the tile, blue on the right.
  EXPECT_TRUE(colorNear(view.pixelAt(portrait, {10, 80}), QColor(220, 40, 30), 8));
  EXPECT_TRUE(colorNear(view.pixelAt(portrait, {80, 80}), QColor(40, 90, 220), 8));
}

}  // namespace
}  // namespace kelvara::testing

namespace kelvara::testing {
namespace {

// Painting holds up the GUI thread, so a hidden shape (a faded-out selection fill) is painted
// only once it shows, and then at once.
TEST_F(ThumbFrameViews, AHiddenPaintedShapeWaitsUntilItShowsToPaint) {
  auto owned = std::make_unique<CountedShape>();
  CountedShape* shape = owned.get();
  shape->setVisible(false);
  shape->setParentItem(view.root());
  shape->setPosition({400, 10});
  shape->setSize({40, 40});
  (void)view.grab();
  EXPECT_EQ(shape->paints, 0);
  shape->setVisible(true);
  EXPECT_TRUE(colorNear(view.pixelAt(shape, {20, 20}), QColor(30, 200, 60), 4)) << describe(view.pixelAt(shape, {20, 20}));
  EXPECT_EQ(shape->paints, 1);
  // Hidden by an ancestor counts as hidden too.
  auto parent = std::make_unique<QQuickItem>();
  parent->setParentItem(view.root());
  auto inner = std::make_unique<CountedShape>();
  inner->setParentItem(parent.get());
  inner->setSize({20, 20});
  parent->setVisible(false);
  (void)view.grab();
  EXPECT_EQ(inner->paints, 0);
  parent->setVisible(true);
  (void)view.grab();
  EXPECT_EQ(inner->paints, 1);
}


// Shapes of one look at one size are painted once between them; another size or look is
// painted on its own, and a shape whose look changes shows the new one.
TEST_F(ThumbFrameViews, ShapesOfOneLookArePaintedOnceBetweenThem) {
  // A look of this run only: the kept pixels outlive the window.
  const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') + QString::number(::getpid());
  const QColor green(30, 200, 60), red(220, 40, 40);
  std::vector<std::unique_ptr<LookShape>> shapes;
  for (const auto& [y, side] : {std::pair{10.0, 40.0}, {60.0, 40.0}, {110.0, 30.0}}) {
    shapes.push_back(std::make_unique<LookShape>(tag, green));
    shapes.back()->setParentItem(view.root());
    shapes.back()->setPosition({400, y});
    shapes.back()->setSize({side, side});
  }
  LookShape& a = *shapes[0];
  LookShape& b = *shapes[1];
  LookShape& smaller = *shapes[2];
  const QImage first = view.grab();
  for (const auto& shape : shapes) {
    const QColor shown = ViewHarness::pixelOf(first, view.toWindow(shape.get(), QPointF(10, 10)));
    EXPECT_TRUE(colorNear(shown, green, 4)) << describe(shown);
  }
  EXPECT_EQ(a.paints + b.paints, 1) << "the second shape of the look copies the first one's pixels";
  EXPECT_EQ(smaller.paints, 1) << "another size is another picture";

  b.setColor(red);
  const QImage second = view.grab();
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(second, view.toWindow(&b, QPointF(10, 10))), red, 4))
      << describe(ViewHarness::pixelOf(second, view.toWindow(&b, QPointF(10, 10))));
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(second, view.toWindow(&a, QPointF(10, 10))), green, 4));
  // Back to the first look: its kept pixels, without painting.
  const int paintsBefore = a.paints + b.paints;
  b.setColor(green);
  const QImage third = view.grab();
  EXPECT_TRUE(colorNear(ViewHarness::pixelOf(third, view.toWindow(&b, QPointF(10, 10))), green, 4));
  EXPECT_EQ(a.paints + b.paints, paintsBefore);
}

}  // namespace
}  // namespace kelvara::testing
