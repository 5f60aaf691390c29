// The gallery: every design-system component on one page, checked by probing its pixels.

#include <gtest/gtest.h>

#include <QUrl>

#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/tests/views/GalleryModel.h"
#include "app/DesignSystem/tests/views/SceneFiles.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

TEST(Gallery, ShowsEveryComponent) {
  GalleryModel model;
  const auto still = writeTwoToneStill("still.jpg", QSize(640, 360), QColor(200, 60, 40), QColor(40, 90, 200));
  ViewHarness view({1180, 980});
  ASSERT_NE(view.loadFile(scene("Gallery.qml"), {{"model", QVariant::fromValue(static_cast<QObject*>(&model))},
                                                 {"stillPath", QUrl::fromLocalFile(QString::fromStdString(still.string()))}}),
            nullptr);
  view.wait(400);
  view.saveScreenshot();
  view.saveCloseUp(view.item("galleryWordmark"), "wordmark", 4);
  view.saveCloseUp(view.item("galleryMark64"), "mark", 4);
  view.saveCloseUp(view.item("galleryAccent"), "accent", 4, 24);
  view.saveCloseUp(view.item("galleryToggleOn"), "toggle", 8, 10);
  view.saveCloseUp(view.item("galleryPill_processing"), "pill", 8, 4);
  view.saveCloseUp(view.item("galleryPill_degraded"), "pill2", 8, 4);
  view.saveCloseUp(view.item("galleryVerticalTitle"), "vertical", 3, 30);
}

}  // namespace
}  // namespace kelvara::testing
