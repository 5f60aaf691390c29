// The tagline tuner's rules without a scene: what the section and the style editor show for a
// clip's state, and what their controls write into a real view model's live edit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/TaglineSectionPresenter.h"
#include "app/Clips/TaglineStyleRules.h"
#include "app/DesignSystem/DSColor.h"

namespace kelvara::testing {
namespace {

namespace ts = tagline_section;

// A view model and one clip id: the live edit is all these rules touch.
struct Clip {
  CandidatesViewModel vm;
  ClipID clip = ClipID::random();
  QString id = QString::fromStdString(clip.uuidString());
  const clip_edits::LiveEdits& live() const { return vm.liveEdits(); }
};

TEST(TaglineSectionRules, TheBodyHeaderAndSwitchFollowTheProjectFirstThenTheClip) {
  struct Case {
    bool projectOn, hasEntry, entry;
    ts::Body body;
    bool dimmed;
    const char* hint;
  };
  const Case cases[] = {
      {true, false, true, ts::Body::list, false, ""},
      {true, true, true, ts::Body::list, false, ""},  // a stored true is the same as none
      {true, true, false, ts::Body::clipOff, true, "No tagline card on this clip."},
      {false, false, true, ts::Body::projectOff, true, "Tagline card is off for this project."},
      {false, true, true, ts::Body::projectOff, true, "Tagline card is off for this project."},
      {false, true, false, ts::Body::projectOff, true, "Tagline card is off for this project."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.projectOn << c.hasEntry << c.entry);
    TaglineSectionPresenter p;
    p.setProjectTaglineEnabled(c.projectOn);
    p.setHasTaglineEnabledOverride(c.hasEntry);
    p.setTaglineEnabled(c.entry);
    EXPECT_EQ(p.bodyState(), ts::bodyName(c.body));
    EXPECT_EQ(p.headerDimmed(), c.dimmed);
    EXPECT_EQ(p.hintText(), QString::fromUtf8(c.hint));
    EXPECT_EQ(p.property("showToggle").toBool(), c.projectOn);
  }
}

TEST(TaglineSectionRules, TheSummaryNamesTheEffectiveStyleOnceAnyOverrideExists) {
  struct Case {
    bool hasStyle, hasScale;
    const char* effective;
    const char* project;
    const char* summary;
  };
  const Case cases[] = {
      {false, false, "titleCardWhite", "titleCardWhite", "Project default style"},
      {true, false, "stickerBouncy", "titleCardWhite", "Sticker · Accent"},
      {true, true, "glassOutlined", "titleCardWhite", "Glass · Outlined"},
      // A size of its own only: the project's style by name, not "Project default style".
      {false, true, "coverCardTopSafe", "coverCardTopSafe", "Bold · Black"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ts::styleSummary(c.hasStyle, c.hasScale, c.effective, c.project), QString::fromUtf8(c.summary)) << c.summary;
  }
}

TEST(TaglineSectionRules, TheCountLineTakesThePluralUnlessThereIsExactlyOne) {
  EXPECT_EQ(ts::countText(0), QString::fromUtf8("0 AI variants · the selected line is editable inline"));
  EXPECT_EQ(ts::countText(1), QString::fromUtf8("1 AI variant · the selected line is editable inline"));
  EXPECT_EQ(ts::countText(2), QString::fromUtf8("2 AI variants · the selected line is editable inline"));
  EXPECT_EQ(ts::countText(12), QString::fromUtf8("12 AI variants · the selected line is editable inline"));
}

TEST(TaglineSectionRules, RowsShowTheSelectionTheWordingAndABlankLineHonestly) {
  TaglineSectionPresenter p;
  p.setTaglines({"First take", "Second take", "Third take"});
  p.setTaglineIndex(1);
  p.setCurrentTaglineText("My own words");
  auto rows = p.rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap()["text"].toString(), "First take");
  EXPECT_EQ(rows[1].toMap()["text"].toString(), "My own words");  // the selected row shows the wording
  EXPECT_TRUE(rows[1].toMap()["selected"].toBool());
  EXPECT_TRUE(rows[1].toMap()["bold"].toBool());
  EXPECT_FALSE(rows[0].toMap()["selected"].toBool());
  EXPECT_EQ(rows[1].toMap()["border"].value<QColor>(), DSColor::accentBorder.toQColor());
  EXPECT_TRUE(p.blankLineNote().isEmpty());

  // A blank wording draws no card: the row shows the field's placeholder, the note says why.
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t\n")}) {
    p.setCurrentTaglineText(blank);
    rows = p.rows();
    EXPECT_TRUE(p.lineBlank());
    EXPECT_TRUE(rows[1].toMap()["placeholder"].toBool());
    EXPECT_EQ(rows[1].toMap()["text"].toString(), "Tagline text");
    EXPECT_EQ(rows[1].toMap()["textColor"].value<QColor>(), DSColor::textTertiary.toQColor());
    EXPECT_FALSE(p.blankLineNote().isEmpty());
  }

  // What the render draws a card for is no blank line (an ideographic space is a glyph).
  p.setCurrentTaglineText(QString(QChar(0x3000)));
  EXPECT_FALSE(p.lineBlank());
  EXPECT_FALSE(p.rows()[1].toMap()["placeholder"].toBool());

  // A selection outside the list highlights no row and has no line to call empty.
  p.setTaglineIndex(7);
  p.setCurrentTaglineText({});
  for (const auto& row : p.rows()) {
    EXPECT_FALSE(row.toMap()["selected"].toBool());
    EXPECT_FALSE(row.toMap()["placeholder"].toBool());
  }
  EXPECT_TRUE(p.blankLineNote().isEmpty());
}

TEST(TaglineSectionRules, RowLooksForPlainHoveredSelectedAndEditing) {
  struct Case {
    bool selected, editing, hovered;
    ColorToken fill, border, text;
  };
  const Case cases[] = {
      {false, false, false, ColorToken::white(0.025), DSColor::white06, DSColor::textSecondary},
      {false, false, true, DSColor::white04, DSColor::white06, DSColor::textSecondary},
      {true, false, true, DSColor::accent.withOpacity(0.06), DSColor::accentBorder, DSColor::textPrimary},
      {true, true, false, DSColor::accent.withOpacity(0.06), DSColor::accentLine, DSColor::textPrimary},
  };
  for (const auto& c : cases) {
    const auto look = ts::rowLook(c.selected, c.editing, c.hovered);
    EXPECT_EQ(look.fill, c.fill.toQColor());
    EXPECT_EQ(look.border, c.border.toQColor());
    EXPECT_EQ(look.text, c.text.toQColor());
  }
}

TEST(TaglineSectionWrites, ChoosingARowSelectsItAndDropsTheWordingTypingStoresEveryText) {
  Clip c;
  TaglineSectionPresenter p;
  p.setViewModel(&c.vm);
  p.setCandidateId(c.id);
  p.setTaglines({"First take", "Second take"});

  // Clicking the selected row edits it and writes nothing.
  EXPECT_TRUE(p.clickRow(0));
  EXPECT_EQ(p.editingIndex(), 0);
  EXPECT_TRUE(c.live().taglineSelections.empty());

  // Every change stores the field's whole text: the generated text and "" too.
  for (const QString& text : {QStringLiteral("Fir"), QStringLiteral("First take"), QString()}) {
    p.textEdited(text);
    ASSERT_EQ(c.live().taglineTextEdits.count(c.clip), 1u);
    EXPECT_EQ(c.live().taglineTextEdits.at(c.clip), text.toStdString());
  }

  // Return ends editing, keeps the wording and starts nothing.
  p.submit();
  EXPECT_EQ(p.editingIndex(), -1);
  EXPECT_EQ(c.live().taglineTextEdits.count(c.clip), 1u);
  EXPECT_FALSE(c.vm.isRendering(c.clip));
  EXPECT_EQ(c.vm.renderState().count(c.clip), 0u);

  // Another row: selected (index stored), the wording gone, not editing.
  p.clickRow(0);
  EXPECT_FALSE(p.clickRow(1));
  EXPECT_EQ(c.live().taglineSelections.at(c.clip), 1);
  EXPECT_EQ(c.live().taglineTextEdits.count(c.clip), 0u);
  EXPECT_EQ(p.editingIndex(), -1);

  // The switch stores both values; switching back on keeps the entry.
  p.setCardOn(false);
  EXPECT_EQ(c.live().taglineEnabledOverrides.at(c.clip), false);
  p.setCardOn(true);
  EXPECT_EQ(c.live().taglineEnabledOverrides.at(c.clip), true);
}

TEST(TaglineSectionWrites, HoverSurvivesALateExitAndEditingEndsWithTheClipOrTheFocus) {
  Clip c;
  TaglineSectionPresenter p;
  p.setViewModel(&c.vm);
  p.setCandidateId(c.id);
  p.setTaglines({"a", "b", "c"});

  p.hoverEntered(1);
  p.hoverEntered(2);
  p.hoverExited(1);  // row 1's exit reported after row 2's entry
  EXPECT_EQ(p.hoveredIndex(), 2);
  p.hoverExited(2);
  EXPECT_EQ(p.hoveredIndex(), -1);

  p.clickRow(0);
  p.focusLost();
  EXPECT_EQ(p.editingIndex(), -1);

  p.clickRow(0);
  p.hoverEntered(2);
  p.setCandidateId(QString::fromStdString(ClipID::random().uuidString()));
  EXPECT_EQ(p.editingIndex(), -1);
  EXPECT_EQ(p.hoveredIndex(), -1);
}

TEST(TaglineStyleRulesTable, TheProjectValueRemovesTheOverrideAnyOtherIsStored) {
  using tagline_style::Write;
  EXPECT_EQ(tagline_style::chipWrite("titleCardWhite", "titleCardWhite"), Write::remove);
  EXPECT_EQ(tagline_style::chipWrite("glassOutlined", "titleCardWhite"), Write::store);
  struct Case {
    double value, project;
    Write write;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case sizes[] = {
      {1.0, 1.0, Write::remove},
      {std::nextafter(1.0, 2.0), 1.0, Write::store},
      {0.7, 1.0, Write::store},
      {1.2, 1.2, Write::remove},
      {nan, 1.0, Write::store},
  };
  for (const auto& s : sizes) EXPECT_EQ(tagline_style::sizeWrite(s.value, s.project), s.write) << s.value;

  const auto chips = tagline_style::chips("stickerBouncy");
  QStringList order;
  for (const auto& chip : chips) {
    order << chip.toMap()["raw"].toString();
    EXPECT_EQ(chip.toMap()["selected"].toBool(), chip.toMap()["raw"] == "stickerBouncy");
  }
  EXPECT_EQ(order, QStringList({"titleCardWhite", "coverCardTopSafe", "stickerBouncy", "titleBarSlim", "glassOutlined"}));
}

TEST(TaglineStyleRulesWrites, ChipsSliderAndProjectDefaultKeepOnlyWhatDiffers) {
  Clip c;
  TaglineStyleRules r;
  r.setViewModel(&c.vm);
  r.setCandidateId(c.id);
  r.setProjectTaglineStyle("coverCardTopSafe");
  r.setProjectTaglineFontScale(1.1);

  r.pickStyle("glassOutlined");
  EXPECT_EQ(c.live().taglineStyleOverrides.at(c.clip), TaglineCardStylePreset::glassOutlined);
  r.pickStyle("coverCardTopSafe");  // the project's own style: no copy kept
  EXPECT_EQ(c.live().taglineStyleOverrides.count(c.clip), 0u);

  r.writeSize(0.7);
  EXPECT_EQ(c.live().taglineFontScaleOverrides.at(c.clip), 0.7);
  r.writeSize(1.1);
  EXPECT_EQ(c.live().taglineFontScaleOverrides.count(c.clip), 0u);

  // "Use project default" removes both and leaves the selection, wording and switch alone.
  c.vm.selectTagline(1, c.id);
  c.vm.setTaglineText(c.id, "Mine");
  c.vm.setTaglineEnabled(c.id, false);
  r.pickStyle("titleBarSlim");
  r.writeSize(1.3);
  r.useProjectDefault();
  EXPECT_EQ(c.live().taglineStyleOverrides.count(c.clip), 0u);
  EXPECT_EQ(c.live().taglineFontScaleOverrides.count(c.clip), 0u);
  EXPECT_EQ(c.live().taglineSelections.at(c.clip), 1);
  EXPECT_EQ(c.live().taglineTextEdits.at(c.clip), "Mine");
  EXPECT_EQ(c.live().taglineEnabledOverrides.at(c.clip), false);

  EXPECT_FALSE(r.showProjectDefault());
  r.setHasTaglineFontScaleOverride(true);
  EXPECT_TRUE(r.showProjectDefault());
}

}  // namespace
}  // namespace kelvara::testing
