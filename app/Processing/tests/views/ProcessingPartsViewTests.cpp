// The processing screen's small parts as scenes: the bar's done part against its width, a queue
// row's texts, pill and swatch, a statistic without a unit, and the icons the screens name.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QQuickItem>

#include "app/DesignSystem/SymbolPainter.h"
#include "tests/support/qt/ViewHarness.h"
#include "tests/support/qt/SymbolInk.h"

namespace kelvara::testing {
namespace {

// Two bars of one width and two heights follow the root's progress, so a single setProperty on the
// root moves both.
const QByteArray bars = R"(
import QtQuick
import Kelvara.Processing
Item {
    width: 400
    height: 120
    property real progress: 0
    DSProgressBar { objectName: "thin"; y: 10; width: 300; barHeight: 3; progress: parent.progress }
    DSProgressBar { objectName: "thick"; y: 40; width: 300; barHeight: 6; progress: parent.progress }
}
)";

TEST(ProcessingParts, TheBarsDonePartIsItsShareOfTheWidthClampedToTheTrack) {
  ViewHarness view({400, 120});
  QQuickItem* root = view.loadSource(bars);
  ASSERT_NE(root, nullptr);
  QQuickItem* thin = view.item("thin");
  QQuickItem* thick = view.item("thick");
  // Looked up inside one bar, because both hold an item named progressDone.
  QQuickItem* done = view.item(thin, "progressDone");
  // The corner radius is half the bar's height: 3 / 2 = 1.5 and 6 / 2 = 3.
  EXPECT_DOUBLE_EQ(done->property("radius").toDouble(), 1.5);
  EXPECT_DOUBLE_EQ(view.item(thick, "progressDone")->property("radius").toDouble(), 3.0);
  EXPECT_DOUBLE_EQ(thin->height(), 3.0);

  struct Case {
    double progress;
    double width;
  };
  // The width is progress × 300, held between 0 and 300: 0.999 gives 299.7, 1.7 gives 300 and -0.3
  // gives 0. At width 0 the done part must also be hidden.
  for (const Case c : {Case{-0.3, 0}, Case{0, 0}, Case{0.5, 150}, Case{0.999, 299.7}, Case{1.7, 300}}) {
    root->setProperty("progress", c.progress);
    EXPECT_NEAR(done->width(), c.width, 1e-9) << c.progress;
    EXPECT_EQ(done->isVisible(), c.width > 0) << c.progress;
  }
  // The done part follows the bar's own width.
  root->setProperty("progress", 0.5);
  thin->setWidth(200);
  EXPECT_DOUBLE_EQ(done->width(), 100);
}

// Each row gets its job through the required modelData, and the index goes into its object name so
// that the test can find row0 to row2.
const QByteArray queue = R"(
import QtQuick
import Kelvara.Processing
Column {
    width: 420
    property var jobs: []
    Repeater {
        model: parent.jobs
        delegate: QueueRow { required property var modelData; required property int index; objectName: "row" + index; width: 420; job: modelData }
    }
    HeroStat { objectName: "plainStat"; label: "ON DEVICE"; value: "100%" }
}
)";

TEST(ProcessingParts, AQueueRowTellsHowFarItsJobCameAndWhetherItRuns) {
  ViewHarness view({420, 260});
  const QString video = QStringLiteral("123E4567-E89B-12D3-A456-426614174000");
  // Rows 0 and 1 share a video id but differ in pass and status; row 2 has another id. The swatch
  // checks at the end rest on this.
  const QVariantList jobs{
      QVariantMap{{"videoId", video}, {"currentPass", "ingest"}, {"status", "running"}},
      QVariantMap{{"videoId", video}, {"currentPass", "discover"}, {"status", "paused"}},
      QVariantMap{{"videoId", QStringLiteral("00000000-0000-0000-0000-000000000000")}, {"currentPass", "render"}, {"status", "pending"}},
  };
  QQuickItem* root = view.loadSource(queue, {{"jobs", jobs}});
  ASSERT_NE(root, nullptr);
  struct Expected {
    const char* passes;
    const char* pill;
    bool tinted;
  };
  // The number is the current pass's place among the six, counted from 1: discover is third. Only
  // the running job reads processing and has a tinted row; paused and pending both read queued.
  const Expected expected[] = {{"1 of 6 passes", "processing", true}, {"3 of 6 passes", "queued", false},
                               {"6 of 6 passes", "queued", false}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = view.item(QStringLiteral("row%1").arg(i));
    EXPECT_EQ(view.item(row, "queuePasses")->property("text").toString(), QString::fromLatin1(expected[i].passes));
    EXPECT_EQ(view.item(row, "queuePill")->property("status").toString(), QString::fromLatin1(expected[i].pill));
    // The tint is judged by alpha alone, so the exact colour can change without breaking this.
    EXPECT_EQ(row->property("color").value<QColor>().alpha() > 0, expected[i].tinted);
  }
  const auto swatch = [&](int i) { return view.item(view.item(QStringLiteral("row%1").arg(i)), "queueSwatch")->property("fillColor").value<QColor>(); };
  EXPECT_EQ(swatch(0), swatch(1)) << "one video, one swatch";
  EXPECT_NE(swatch(0), swatch(2));
  EXPECT_FALSE(view.item(view.item("plainStat"), "heroStatUnit")->isVisible()) << "no unit, the value alone";
}

TEST(ProcessingParts, EveryIconTheScreensNameDrawsInsideItsSquare) {
  for (const char* name : {"pause.fill", "play.fill", "xmark", "checkmark", "exclamationmark.triangle.fill",
                           "exclamationmark.cloud.fill", "checkmark.circle.fill", "xmark.circle.fill", "paintbrush",
                           "hourglass", "chevron.up.chevron.down"}) {
    SCOPED_TRACE(name);
    // Stops the test at an unknown name, as measuring the ink of a symbol that does not exist
    // would say nothing.
    ASSERT_TRUE(SymbolPainter::has(name));
    const SymbolInk ink = symbolInk(name, SymbolWeight::bold, 30);
    EXPECT_GT(ink.inside, 20);
    EXPECT_EQ(ink.outside, 0);
  }
  // A filled disc with its mark cut out: the background shows through the mark.
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels; without this fill the alpha read at the centre would mean
  // nothing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  SymbolPainter::paint(painter, "xmark.circle.fill", QRectF(0, 0, 60, 60), Qt::white, SymbolWeight::bold);
  // Painting must be finished before the pixels are read.
  painter.end();
  EXPECT_LT(qAlpha(image.pixel(30, 30)), 40) << "the cross's centre is cut out";
  // 22 pixels above the centre: inside the disc, but beyond the arms of the cross.
  EXPECT_GT(qAlpha(image.pixel(30, 8)), 200) << "the disc around it is filled";
}

}  // namespace
}  // namespace kelvara::testing
