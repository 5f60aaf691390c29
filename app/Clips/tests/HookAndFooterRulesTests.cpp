// The rules of the editor's hook card and footer: what each shows for a clip, read off the real
// view model and editor context over a scratch library (a real SQLite file, the video's real
// "render_settings.json" and "clip_edits.json"), and the footer's forms for every render state.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "SharedModels/Style/RenderSettings.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Clips/FooterPresenter.h"
#include "app/Clips/HookSectionPresenter.h"
#include "app/DesignSystem/DSColor.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"

namespace kelvara::testing {
namespace {

using platform::Json;
using FileName = ArtifactStore::FileName;

// The order of the members matters. `video` is created through `lib`, so `lib` comes first, and
// `vm` comes last so that it is destroyed before the library whose stores it was given.
struct Video {
  ScratchLibrary lib;
  LibraryVideo video = lib.addVideo("talk");
  CandidatesViewModel vm;

  // The view model gets the scratch library's own database and stores, so whatever a test writes
  // through `lib.artifacts` is what the view model loads.
  Video() {
    ServiceHandles services;
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    vm.setServices(services);
    vm.setVideo(LibraryVideoItem::toVariant(video));
  }
  // This only writes the settings file. The tests call vm.loadEditState() afterwards to bring the
  // value into the view model, so the write has to come first.
  void projectColdOpen(bool on) {
    RenderSettings settings;
    settings.coldOpenEnabled = on;
    lib.artifacts->writeJson(settings.toJson(), FileName::renderSettings, video.id);
  }
  /// A clip from 10 s to 40 s whose file is there; `hookAfterStart` places its cold open.
  Candidate clip(std::optional<double> hookAfterStart) const {
    Candidate c;
    c.id = ClipID::random();
    c.videoId = video.id;
    c.startSeconds = 10;
    c.endSeconds = 40;
    // The quote runs 7.04 s from the given offset: 2.0 places it from 12 s to 19.04 s of the
    // source. An offset that is not a number makes both ends not a number.
    if (hookAfterStart) c.coldOpen = ColdOpen{"quote", 10 + *hookAfterStart, 10 + *hookAfterStart + 7.04};
    // Only the path is set here. Which renders count as present is told to the view model
    // separately, through setAvailableRenderIds().
    c.renderPath = lib.artifacts->url(FileName::render(c.id), video.id).string();
    return c;
  }
  static QString text(const ClipID& c) { return QString::fromStdString(c.uuidString()); }
};

TEST(HookSectionRules, TheSourceRangeReadsWholeSecondsAndTheLengthToATenth) {
  // Both ends are rounded to whole seconds, but the length comes from the unrounded values: 3599.6
  // to 3605 reads 60:00 to 60:05, yet 5.4s. Rounding happens before the split into minutes, so
  // 59.5 reads 1:00 and not 0:60. Minutes run on past 59 without an hours part.
  const struct {
    double start, end;
    const char* text;
  } cases[] = {
      {65, 72, "From source 1:05 \u2013 1:12 \u00B7 7.0s"},
      {65, 72.04, "From source 1:05 \u2013 1:12 \u00B7 7.0s"},
      {59.5, 66.56, "From source 1:00 \u2013 1:07 \u00B7 7.1s"},
      {0, 3.2, "From source 0:00 \u2013 0:03 \u00B7 3.2s"},
      {3599.6, 3605, "From source 60:00 \u2013 60:05 \u00B7 5.4s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hook_section::sourceRangeText(c.start, c.end), QString::fromUtf8(c.text));
  }
}

// Which card, the switch and the body, read off the clip's cold open, the project's switch and
// the clip's entry.
TEST(HookSectionRules, TheHookCardNeedsAUsableColdOpenInAProjectWithTeasers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The smallest usable offset is 0.5 s, inclusive, and 0.5 is exact in binary, so the boundary
  // row does not hang on rounding. Without a hook card the switch still reads on and nothing is
  // dimmed. Switching a usable hook off keeps its card but dims it, so it can be switched on
  // again.
  const struct {
    const char* name;
    std::optional<double> hookAfterStart;
    bool projectOn;
    std::optional<bool> entry;
    bool hookCard, switchOn, dimmed, hookOff;
  } cases[] = {
      {"0.5 s in counts", 0.5, true, std::nullopt, true, true, false, false},
      {"0.4 s in is no hook", 0.4, true, std::nullopt, false, true, false, false},
      {"no cold open", std::nullopt, true, std::nullopt, false, true, false, false},
      {"a start that is not a number", nan, true, std::nullopt, false, true, false, false},
      {"the project renders no teasers", 2.0, false, std::nullopt, false, true, false, false},
      {"switched off", 2.0, true, false, true, false, true, true},
      {"switched on again", 2.0, true, true, true, true, false, false},
  };
  // The project's switch belongs to the video's settings file, so the rows are split into two
  // groups and each group gets a library of its own.
  for (const bool projectOn : {true, false}) {
    Video v;
    v.projectColdOpen(projectOn);
    std::vector<Candidate> clips;
    std::vector<std::size_t> picked;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      if (cases[i].projectOn != projectOn) continue;
      clips.push_back(v.clip(cases[i].hookAfterStart));
      // Skipped rows shift the positions, so `picked` remembers which table row the clip at index
      // k came from.
      picked.push_back(i);
    }
    v.vm.setCandidates(clips);
    v.vm.loadEditState();
    // Stops here if the settings file did not reach the view model, since every expectation below
    // depends on it.
    ASSERT_EQ(v.vm.projectColdOpenEnabled(), projectOn);
    for (std::size_t k = 0; k < picked.size(); ++k) {
      const auto& c = cases[picked[k]];
      SCOPED_TRACE(c.name);
      ClipEditorContext context;
      context.setViewModel(&v.vm);
      context.setCandidateId(Video::text(clips[k].id));
      HookSectionPresenter presenter;
      presenter.setContext(&context);
      // The spy is attached after setContext(), so signals sent while the presenter is being
      // connected do not count. What it records comes from the switch alone.
      QSignalSpy changes(&presenter, &HookSectionPresenter::changed);
      if (c.entry) v.vm.setIntroEnabled(Video::text(clips[k].id), *c.entry);
      // A change must be signalled for each row with an entry, including the one that sets the
      // switch to true over its default, and none for the rows without.
      EXPECT_EQ(changes.isEmpty(), !c.entry) << "the card follows the switch without a rebuild";
      EXPECT_EQ(presenter.hookCard(), c.hookCard);
      EXPECT_EQ(presenter.switchOn(), c.switchOn);
      EXPECT_EQ(presenter.dimmed(), c.dimmed);
      EXPECT_EQ(presenter.hookOff(), c.hookOff);
      if (c.hookCard) {
        // 10.5 s reads 0:11 (halves away from zero); the 7.04 s quote reads 7.0s.
        EXPECT_EQ(presenter.sourceRangeText(), c.hookAfterStart == 0.5
                                                   ? QString::fromUtf8("From source 0:11 \u2013 0:18 \u00B7 7.0s")
                                                   : QString::fromUtf8("From source 0:12 \u2013 0:19 \u00B7 7.0s"));
      }
    }
  }
}

// Preview plays the applied render's teaser: only a render with one, only while none plays.
TEST(HookSectionRules, PreviewNeedsARenderWithATeaserAndNoTeaserPlaying) {
  // Enabled needs a present file, an applied edit that does not turn the hook off, and no teaser
  // playing. The hint depends on the first two only, so while the teaser plays the button is
  // disabled without a hint. A clip with no applied edit counts as rendered with its teaser.
  const struct {
    const char* name;
    bool fileThere;
    std::optional<bool> appliedIntro;
    bool previewActive;
    bool enabled, hint;
  } cases[] = {
      {"a render with its teaser", true, std::nullopt, false, true, false},
      {"while the teaser plays", true, std::nullopt, true, false, false},
      {"no rendered file yet", false, std::nullopt, false, false, true},
      {"applied with the hook off", true, false, false, false, true},
      {"applied with the hook on", true, true, false, true, false},
  };
  Video v;
  v.projectColdOpen(true);
  std::vector<Candidate> clips;
  std::set<ClipID> rendered;
  Json edits = Json::object();
  for (const auto& c : cases) {
    clips.push_back(v.clip(2.0));
    if (c.fileThere) rendered.insert(clips.back().id);
    // Only rows with an applied state get a member in the edits file; the others stay absent from
    // it, which is the case of a clip never edited.
    if (c.appliedIntro) {
      edits[clips.back().id.uuidString()] = {{"taglineIndex", 0}, {"captionsEnabled", true}, {"taglineEnabled", true},
                                             {"introEnabled", *c.appliedIntro}};
    }
  }
  v.vm.setCandidates(clips);
  v.vm.setAvailableRenderIds(rendered);
  // The file must be on disk before loadEditState(), which is where the view model picks up the
  // applied edits.
  v.lib.artifacts->writeJson(Json{{"schemaVersion", 1}, {"edits", edits}}, FileName::clipEdits, v.video.id);
  v.vm.loadEditState();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    ClipEditorContext context;
    context.setViewModel(&v.vm);
    context.setCandidateId(Video::text(clips[i].id));
    HookSectionPresenter presenter;
    presenter.setContext(&context);
    presenter.setPreviewActive(c.previewActive);
    // The live switch, turned either way, does not change what the applied render holds.
    v.vm.setIntroEnabled(Video::text(clips[i].id), true);
    // The live switch is now on for all rows. The row applied with the hook off therefore shows
    // that Preview goes by the applied edit: it stays disabled despite the switch.
    ASSERT_TRUE(presenter.hookCard());
    EXPECT_EQ(presenter.previewEnabled(), c.enabled);
    EXPECT_EQ(presenter.hintVisible(), c.hint);
    // The label's colour follows the enabled state and not the hint, so it is also faint while the
    // teaser plays.
    EXPECT_EQ(presenter.previewLabelColor(),
              c.enabled ? DSColor::textPrimary.toQColor() : DSColor::white28.toQColor());
  }
}

TEST(FooterRules, TheCountTheApplyFormAndTheResetFollowTheClipsState) {
  using tuner_footer::ApplyForm;
  const QColor faint = DSColor::white28.toQColor();
  const QColor primary = DSColor::textPrimary.toQColor();
  const QColor secondary = DSColor::textSecondary.toQColor();
  // The facts are given by position: the third is the change count, and a true fourth means a
  // render is running, which hides both the count and the banner. A true sixth means the clip is
  // at its AI default, which disables the reset and keeps it faint even under the pointer. In the
  // last row nothing is pending but edits are applied, so the reset is enabled and does not ask
  // first.
  const struct {
    const char* name;
    tuner_footer::Facts facts;
    bool banner;
    const char* count;
    ApplyForm form;
    bool resetEnabled;
    QColor resetColor;
    bool asksFirst;
  } cases[] = {
      {"at the AI default, nothing applied", {false, {}, 0, false, false, true, false}, false, "", ApplyForm::inert, false, faint, false},
      {"at the default, under the pointer", {false, {}, 0, false, false, true, true}, false, "", ApplyForm::inert, false, faint, false},
      {"one change", {false, {}, 1, false, true, false, false}, false, "1 change", ApplyForm::accent, true, secondary, true},
      {"two changes, hovered", {false, {}, 2, false, true, false, true}, false, "2 changes", ApplyForm::accent, true, primary, true},
      {"rendering hides the count", {false, {}, 2, true, true, false, false}, false, "", ApplyForm::rendering, true, secondary, true},
      {"failed: the banner, Apply again", {true, "Disk full", 2, false, true, false, false}, true, "2 changes", ApplyForm::accent, true, secondary, true},
      {"a new Apply hides the banner", {true, "Disk full", 2, true, true, false, false}, false, "", ApplyForm::rendering, true, secondary, true},
      {"applied edits, nothing pending", {false, {}, 0, false, false, false, false}, false, "", ApplyForm::inert, true, secondary, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto look = tuner_footer::lookOf(c.facts);
    EXPECT_EQ(look.bannerShown, c.banner);
    // While the banner is hidden its message is empty too, even if the facts still carry the old
    // error, as they do once a new Apply starts.
    EXPECT_EQ(look.bannerMessage, c.banner ? c.facts.renderError : QString());
    EXPECT_EQ(look.countText, QString::fromUtf8(c.count));
    EXPECT_EQ(look.applyForm, c.form);
    EXPECT_EQ(look.resetEnabled, c.resetEnabled);
    EXPECT_EQ(look.resetColor, c.resetColor);
    EXPECT_EQ(look.resetAsksFirst, c.asksFirst);
  }
  // The wording function does have a text for zero, so leaving the count blank at zero is the work
  // of lookOf().
  EXPECT_EQ(tuner_footer::changeCountText(0), "0 changes");
  EXPECT_EQ(tuner_footer::changeCountText(12), "12 changes");
}

// The presenter reads the live clip: a change of a control elsewhere shows in the footer at once.
TEST(FooterRules, ThePresenterFollowsTheViewModelsLiveEdit) {
  Video v;
  v.vm.setCandidates({v.clip(2.0)});
  const QString id = Video::text(v.vm.candidates()[0].id);
  ClipEditorContext context;
  context.setViewModel(&v.vm);
  context.setCandidateId(id);
  FooterPresenter presenter;
  presenter.setContext(&context);
  // Attached once the context is set, so only signals caused by the edits below are counted.
  QSignalSpy changes(&presenter, &FooterPresenter::changed);
  EXPECT_EQ(presenter.applyForm(), FooterPresenter::Inert);
  EXPECT_FALSE(presenter.resetEnabled());
  v.vm.setCaptionsEnabled(id, false);
  v.vm.setIntroEnabled(id, false);
  // At least one signal per edit is required. More are allowed, so the test does not fix how often
  // the view model notifies.
  EXPECT_GE(changes.count(), 2);
  // Both switches are on by default and nothing is applied, so turning each one off adds one
  // change.
  EXPECT_EQ(presenter.countText(), "2 changes");
  EXPECT_EQ(presenter.applyForm(), FooterPresenter::Accent);
  EXPECT_TRUE(presenter.returnApplies());
  EXPECT_TRUE(presenter.resetAsksFirst());
  // With no applied edit behind it, a reset clip equals its applied state again. The count
  // disappears and Apply goes inert, and Return no longer applies.
  v.vm.resetEdits(id);
  EXPECT_EQ(presenter.countText(), "");
  EXPECT_EQ(presenter.applyForm(), FooterPresenter::Inert);
  EXPECT_FALSE(presenter.returnApplies());
}

}  // namespace
}  // namespace kelvara::testing
