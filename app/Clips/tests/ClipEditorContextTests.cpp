// What the clip editor reads of one clip: the context's values follow the view model's live edit,
// the list's order and the project's settings, and agree with what a render of the clip draws.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>

#include "SharedModels/Style/RenderSettings.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorContext.h"
#include "app/Clips/TunerParts.h"
#include "app/Shell/LibraryVideoItem.h"
#include "tests/support/ScratchLibrary.h"

namespace kelvara::testing {
namespace {

using FileName = ArtifactStore::FileName;

// The value is rounded to whole seconds before it is split, so 59.5 becomes 60 and reads 1:00,
// never 0:60. Minutes do not roll over into hours (3600 gives 60:00), and negative, NaN and
// infinite input all read 0:00.
TEST(TunerParts, MinutesAndSecondsRoundHalvesAwayFromZero) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{0, "0:00"},       {59.4, "0:59"}, {59.5, "1:00"},  {65, "1:05"},
               {65.4, "1:05"},    {75, "1:15"},   {600, "10:00"},  {3600, "60:00"},
               {-3, "0:00"},      {std::nan(""), "0:00"},          {std::numeric_limits<double>::infinity(), "0:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(formatMinutesSeconds(c.seconds), QString::fromUtf8(c.text));
  }
}

// Member order matters: video is made from lib, and context comes after vm, so it is destroyed
// before the view model whose raw pointer show() gives it.
struct Editor {
  ScratchLibrary lib;
  LibraryVideo video = lib.addVideo("talk");
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();
  std::vector<Candidate> clips;
  ClipEditorContext context;

  Editor() {
    ServiceHandles services;
    services.database = lib.database;
    services.artifactStore = lib.artifacts;
    vm->setServices(services);
    vm->setVideo(LibraryVideoItem::toVariant(video));
  }
  // The returned reference points into clips, and the next add() may reallocate the vector and
  // leave it dangling. Change the clip through it before adding another, or keep a copy and write
  // that back.
  Candidate& add(double start, double end, std::int64_t rank) {
    Candidate c;
    c.id = ClipID::random();
    c.videoId = video.id;
    c.startSeconds = start;
    c.endSeconds = end;
    c.rank = rank;
    c.stage = CandidateStage::rendered;
    // Two different texts let a test tell a changed tagline choice from the first one.
    c.taglines = std::vector<Tagline>{{"first", true}, {"second", true}};
    c.renderPath = lib.artifacts->url(FileName::render(c.id), video.id).string();
    clips.push_back(c);
    return clips.back();
  }
  // Call this once the clips have their final fields: the whole list goes to the view model, while
  // only the id is taken from the argument, so the clip must already be in clips.
  void show(const Candidate& clip) {
    vm->setCandidates(clips);
    context.setViewModel(vm.get());
    context.setCandidateId(id(clip));
  }
  // The file alone changes nothing in the view model; loadEditState() has to follow for the new
  // project settings to count.
  void writeSettings(const RenderSettings& settings) {
    lib.writeFile(lib.artifacts->url(FileName::renderSettings, video.id), settings.toJson().dump());
    vm->loadEditState();
  }
  static QString id(const Candidate& c) { return QString::fromStdString(c.id.uuidString()); }
};

TEST(ClipEditorContext, TitleAndTimeLineFollowTheShownList) {
  Editor e;
  e.add(0.1, 15, 2);
  // This clip has the better rank but the later start, so the two sort orders place it
  // differently: 1 by rank, 2 by time.
  const Candidate second = e.add(0.4, 59.6, 1);
  e.show(second);
  // Best first: the better ranked clip is shown first.
  EXPECT_EQ(e.context.clipNumber(), 1);
  EXPECT_EQ(e.context.clipNumberText(), QStringLiteral("01"));
  // The length comes from the exact times, not from the rounded ends: 59.6 − 0.4 = 59.2 reads 59s,
  // although 0:00 to 1:00 suggests 60.
  EXPECT_EQ(e.context.timeLineText(), QStringLiteral("0:00 – 1:00 · 59s"));

  // Created after show(), so the signals of the first setup are not counted.
  QSignalSpy changed(&e.context, &ClipEditorContext::changed);
  e.vm->setSortOrder(CandidateSortOrder::timeInSource);
  EXPECT_FALSE(changed.isEmpty());
  EXPECT_EQ(e.context.clipNumber(), 2);
  e.vm->setFilter(CandidateFilter::edited);  // no clip is edited: this one is hidden
  EXPECT_EQ(e.context.clipNumberText(), QStringLiteral("00"));
  EXPECT_TRUE(e.context.hasCandidate());

  e.context.setCandidateId(QStringLiteral("not a clip"));
  EXPECT_FALSE(e.context.hasCandidate());
  EXPECT_EQ(e.context.timeLineText(), QString());
}

TEST(ClipEditorContext, TheLiveEditIsObservedAndCounted) {
  Editor e;
  const Candidate clip = e.add(10, 40, 1);
  e.show(clip);
  const QString id = Editor::id(clip);
  QSignalSpy changed(&e.context, &ClipEditorContext::changed);
  EXPECT_TRUE(e.context.atDefault());
  EXPECT_EQ(e.context.currentTaglineText(), QStringLiteral("first"));

  e.vm->setCaptionsEnabled(id, false);
  e.vm->selectTagline(1, id);
  EXPECT_GE(changed.count(), 2);
  EXPECT_FALSE(e.context.captionsEnabled());
  EXPECT_TRUE(e.context.hasCaptionsOverride());
  EXPECT_EQ(e.context.currentTaglineText(), QStringLiteral("second"));
  // One change for the captions switch and one for the tagline choice.
  EXPECT_EQ(e.context.changeCount(), 2);
  EXPECT_TRUE(e.context.hasUnappliedChanges());

  // Style and size: the project's value until the clip has its own, and again once cleared.
  EXPECT_EQ(e.context.taglineStyle(), QStringLiteral("titleCardWhite"));
  e.vm->setTaglineStyle(id, QStringLiteral("glassOutlined"));
  e.vm->setCaptionFontScale(id, 1.25);
  EXPECT_EQ(e.context.taglineStyle(), QStringLiteral("glassOutlined"));
  EXPECT_TRUE(e.context.hasTaglineStyleOverride());
  EXPECT_DOUBLE_EQ(e.context.captionFontScale(), 1.25);
  e.vm->clearTaglineStyle(id);
  e.vm->clearCaptionFontScale(id);
  EXPECT_EQ(e.context.taglineStyle(), QStringLiteral("titleCardWhite"));
  EXPECT_FALSE(e.context.hasTaglineStyleOverride());
  EXPECT_FALSE(e.context.hasCaptionFontScaleOverride());
  // A cleared override no longer counts as a change, so only the captions and tagline edits
  // remain.
  EXPECT_EQ(e.context.changeCount(), 2);

  e.vm->resetEdits(id);
  EXPECT_TRUE(e.context.atDefault());
  EXPECT_EQ(e.context.changeCount(), 0);
}

// The editor shows the tagline and the hook a render of the clip would draw.
TEST(ClipEditorContext, TaglineAndHookAreTheRenders) {
  Editor e;
  Candidate& hooked = e.add(10, 40, 1);
  // This hook starts 12 − 10 = 2 s into its clip, which is late enough to be used.
  hooked.coldOpen = ColdOpen{"quote", 12, 15};
  Candidate early = e.add(50, 80, 2);
  early.coldOpen = ColdOpen{"quote", 50.4, 53};
  // The cold open was set on a copy, so the copy must replace the stored clip before show() passes
  // the list on.
  e.clips.back() = early;
  Candidate negative = e.add(-2, 20, 3);
  negative.coldOpen = ColdOpen{"quote", 0.6, 3};
  e.clips.back() = negative;
  // Read from the list again, because the later add() calls may have invalidated the reference to
  // the first clip.
  const Candidate clip = e.clips.front();
  e.show(clip);
  const QString id = Editor::id(clip);

  EXPECT_TRUE(e.context.hookActive());
  e.vm->setIntroEnabled(id, false);
  EXPECT_FALSE(e.context.hookActive());
  // Switched back on so that the inactive hook at the end can only come from the project's
  // setting, which overrules the clip's own switch.
  e.vm->setIntroEnabled(id, true);
  e.context.setCandidateId(Editor::id(early));
  EXPECT_FALSE(e.context.usableColdOpen());  // 0.4 s after the start
  e.context.setCandidateId(Editor::id(negative));
  EXPECT_TRUE(e.context.usableColdOpen());  // measured from 0, not from −2
  e.context.setCandidateId(id);

  // An index past the list shows the last tagline, as the render clamps it.
  e.vm->selectTagline(7, id);
  EXPECT_EQ(e.context.currentTaglineText(), QStringLiteral("second"));
  // Typed text wins over whichever tagline is selected.
  e.vm->setTaglineText(id, QStringLiteral("typed"));
  EXPECT_EQ(e.context.currentTaglineText(), QStringLiteral("typed"));

  RenderSettings settings;
  settings.coldOpenEnabled = false;
  // With no card style the project draws no tagline, so even the typed text above leaves it
  // inactive.
  settings.taglineCardStyle = TaglineCardStylePreset::none;
  e.writeSettings(settings);
  EXPECT_FALSE(e.context.hookActive());
  EXPECT_FALSE(e.context.projectTaglineEnabled());
  EXPECT_FALSE(e.context.taglineActive());
}

}  // namespace
}  // namespace kelvara::testing
