// The view harness itself: typed text, keys and clicks reach QML through the window as a
// person's would, on both backends.

#include <gtest/gtest.h>

#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

const QByteArray field = R"(
import QtQuick
Rectangle {
    id: root
    width: 300; height: 120
    color: "#121821"
    property int clicks: 0
    TextInput {
        objectName: "field"
        x: 20; y: 20; width: 260; height: 30
        color: "white"
        font.pixelSize: 16
    }
    Rectangle {
        objectName: "button"
        x: 20; y: 70; width: 80; height: 30
        color: "#14B8A6"
        MouseArea { anchors.fill: parent; onClicked: root.clicks++ }
    }
}
)";

TEST(ViewHarnessInput, TypedTextKeysAndClicksReachTheScene) {
  ViewHarness view({300, 120});
  QQuickItem* root = view.loadSource(field);
  ASSERT_TRUE(root);
  QQuickItem* input = view.item("field");
  view.click(input);
  ASSERT_TRUE(view.waitFor([&] { return input->hasActiveFocus(); }));
  view.type("Kelvara clips 42");
  EXPECT_EQ(input->property("text").toString(), "Kelvara clips 42");
  view.key(Qt::Key_Backspace);
  view.key(Qt::Key_Home);
  view.type("My ");
  EXPECT_EQ(input->property("text").toString(), "My Kelvara clips 4");
  view.click(view.item("button"));
  view.click(view.item("button"));
  EXPECT_EQ(root->property("clicks").toInt(), 2);
  // The typed text is drawn: white glyph pixels inside the field.
  EXPECT_TRUE(colorNear(view.closestIn(input, QRectF(0, 0, 120, 30), Qt::white), Qt::white, 40));
}

}  // namespace
}  // namespace kelvara::testing
