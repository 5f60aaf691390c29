// The one caption style menu as a real scene: its label, the four presets in their fixed order
// with a checkmark at the chosen one only, what choosing hands the owner, and the names the
// installed translation gives.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQuickItem>
#include <QTranslator>

#include <vector>

#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

// Drives the picker through real mouse clicks inside a small QML owner that holds the selection. A
// click on an entry emits picked, the owner appends the value to its picks and writes its
// selection, and the binding carries that back to the picker's label and checkmark. The fixture's
// root and picker must be set before its helpers read them, and the menu must be open before its
// entries are clicked or their checkmarks read.
const QByteArray scene = R"(
import QtQuick
import Kelvara.DesignSystem
Item {
    id: owner
    property string selection: "karaokePerWord"
    property var picks: []
    CaptionStylePicker {
        objectName: "picker"
        x: 20
        y: 20
        width: 240
        selection: owner.selection
        onPicked: raw => { owner.picks = owner.picks.concat([raw]); owner.selection = raw }
    }
}
)";

// Raw values in menu order: the order test pairs names with them by index, and openMenu waits for
// the last one.
const std::vector<QString> presets{"boldWord", "karaokePerWord", "minimalBottom", "phraseBlock"};

class CaptionStylePickerScene : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop before using a null root.
  void load() {
    root = view.loadSource(scene);
    ASSERT_NE(root, nullptr);
    picker = view.item("picker");
  }
  QString label() const { return view.item(picker, "pickerLabel")->property("text").toString(); }
  QObject* menu() const { return root->findChild<QObject*>(QStringLiteral("pickerMenu")); }
  // Searches from the window's content item because an open popup's entries are not children of
  // the picker; null when none is found.
  QQuickItem* entry(const QString& raw) const {
    return findItem(view.window().contentItem(), QStringLiteral("captionStyle:") + raw);
  }
  void openMenu() {
    view.grab();
    view.click(picker);
    ASSERT_TRUE(menu());
    ASSERT_TRUE(view.waitFor([&] { return menu()->property("opened").toBool(); }));
    // The entry may not exist yet when the menu reports itself opened, hence the null check before
    // visibility.
    ASSERT_TRUE(view.waitFor([&] { return entry(presets.back()) && entry(presets.back())->isVisible(); }));
    view.grab();
  }
  /// The presets whose checkmark shows, in menu order.
  std::vector<QString> checked() const {
    std::vector<QString> out;
    for (const QString& raw : presets) {
      // isVisible also depends on the parents, so with the menu closed no checkmark would count.
      if (view.item(entry(raw), "pickerCheck")->isVisible()) out.push_back(raw);
    }
    return out;
  }
  QStringList picks() const { return root->property("picks").toStringList(); }

  // Mutable so that the const readers can query the harness.
  mutable ViewHarness view{{420, 300}};
  QQuickItem* root = nullptr;
  QQuickItem* picker = nullptr;
};

TEST_F(CaptionStylePickerScene, ListsThePresetsInOrderAndChecksOnlyTheChosenOne) {
  ASSERT_NO_FATAL_FAILURE(load());
  EXPECT_EQ(label(), QStringLiteral("Karaoke · Per-word"));
  ASSERT_NO_FATAL_FAILURE(openMenu());

  const std::vector<QString> names{"Bold · Word highlight", "Karaoke · Per-word", "Minimal · Clean", "Phrase · Block"};
  // Starts below zero so that a first entry at y = 0 still passes the strict comparison.
  double lastY = -1;
  for (std::size_t i = 0; i < presets.size(); ++i) {
    QQuickItem* item = entry(presets[i]);
    ASSERT_NE(item, nullptr) << presets[i].toStdString();
    EXPECT_EQ(item->property("text").toString(), names[i]);
    const double y = item->mapToScene({0, 0}).y();
    EXPECT_GT(y, lastY) << presets[i].toStdString() << " is not below the one before it";
    lastY = y;
  }
  EXPECT_EQ(checked(), std::vector<QString>{"karaokePerWord"});
  view.saveScreenshot("CaptionStylePicker");

  // Choosing hands the owner the preset; the label and the checkmark follow what the owner keeps.
  view.click(entry("minimalBottom"));
  ASSERT_TRUE(view.waitFor([&] { return !menu()->property("opened").toBool(); }));
  EXPECT_EQ(picks(), QStringList{"minimalBottom"});
  EXPECT_EQ(label(), QStringLiteral("Minimal · Clean"));
  ASSERT_NO_FATAL_FAILURE(openMenu());
  EXPECT_EQ(checked(), std::vector<QString>{"minimalBottom"});

  // The chosen one again hands the same value again.
  view.click(entry("minimalBottom"));
  // Selection and label do not change here, so the second pick is what shows that the click
  // arrived.
  ASSERT_TRUE(view.waitFor([&] { return picks().size() == 2; }));
  EXPECT_EQ(picks(), (QStringList{"minimalBottom", "minimalBottom"}));
}

// A translation of the caption style names, as an installed catalogue gives them.
class StyleNameTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QByteArrayView(context) != "StyleNames") return {};
    const QString text = QString::fromUtf8(source);
    if (text == QStringLiteral("Bold · Word highlight")) return QStringLiteral("Fett · Wort hervorgehoben");
    if (text == QStringLiteral("Phrase · Block")) return QStringLiteral("Satz · Block");
    // A null string means no translation, so Qt falls back to the source text.
    return {};
  }
  // Without a loaded catalogue the base class reports empty, and installTranslator would then
  // return false and send no language change.
  bool isEmpty() const override { return false; }
};

TEST_F(CaptionStylePickerScene, ShowsTheTranslatedNamesWhereATranslationExists) {
  StyleNameTranslator translator;
  // Installed before the scene loads, so the names are translated from their first evaluation.
  QCoreApplication::installTranslator(&translator);
  root = view.loadSource(scene, {{"selection", QStringLiteral("boldWord")}});
  ASSERT_NE(root, nullptr);
  picker = view.item("picker");
  EXPECT_EQ(label(), QStringLiteral("Fett · Wort hervorgehoben"));
  ASSERT_NO_FATAL_FAILURE(openMenu());
  EXPECT_EQ(entry("boldWord")->property("text").toString(), QStringLiteral("Fett · Wort hervorgehoben"));
  EXPECT_EQ(entry("phraseBlock")->property("text").toString(), QStringLiteral("Satz · Block"));
  EXPECT_EQ(entry("karaokePerWord")->property("text").toString(), QStringLiteral("Karaoke · Per-word"))
      << "a name without a translation stays English";
  // Keeps the translation out of later tests; if an ASSERT returns earlier, QTranslator's
  // destructor removes it.
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace kelvara::testing
