// The clip editor as a real scene over the real view model: a scratch library whose clips have
// real rows, real MP4s and real caption files, opened the way the clip list opens it (the
// view model's drawer). Its title and time line, the two screens and Escape, the delete dialog
// through to the row and files, the caption lines typed into by keyboard, and, over a video
// analysed for real, the delete button while the clip re-renders.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/CandidatesViewModel.h"
#include "app/Clips/ClipEditorScreen.h"
#include "app/Clips/tests/AnalysedClips.h"
#include "app/Clips/tests/views/ClipsLibrary.h"
#include "app/DesignSystem/DSColor.h"
#include "app/DesignSystem/DesignTokens.h"
#include "tests/support/qt/ViewHarness.h"

namespace kelvara::testing {
namespace {

namespace fs = std::filesystem;
using FileName = ArtifactStore::FileName;

// The editor as the clip list holds it: made while the drawer holds a clip, gone when it closes.
const QByteArray scene = R"(
import QtQuick
import Kelvara.Clips
Item {
    id: owner
    property var vm: null
    Loader {
        anchors.fill: parent
        active: owner.vm !== null && owner.vm.drawerId !== ""
        sourceComponent: ClipEditor {
            viewModel: owner.vm
            candidateId: owner.vm.drawerId
        }
    }
}
)";

// The view model's calls take and return clip ids as strings, while the tests hold ClipID values.
// This is the bridge used for both arguments and comparisons.
QString text(const ClipID& id) { return QString::fromStdString(id.uuidString()); }

// Hosts the scene and looks items up by object name. Lookups start at the window's content item
// rather than at the loaded root, so a dialog or popover placed outside the root is found as well.
// The editor exists just while the drawer holds a clip, so an item pointer taken from here must
// not be used after the editor closes.
class EditorScene {
 public:
  explicit EditorScene(QSize size = {1200, 820}) : view(size) {}

  // The ASSERTs return from this method alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the test too. The scene keeps a plain pointer to the view model, which therefore has
  // to outlive this object.
  void show(CandidatesViewModel& vm) {
    root = view.loadSource(scene, {{"vm", QVariant::fromValue(static_cast<QObject*>(&vm))}});
    ASSERT_NE(root, nullptr);
    // Escape is a window shortcut: it reaches the window the desktop has activated.
    view.window().requestActivate();
    // Activation is asynchronous. Without this wait an early Escape could be sent before the
    // window has focus, and the shortcut would not fire.
    ASSERT_TRUE(view.waitFor([&] { return QGuiApplication::focusWindow() == &view.window(); }));
  }
  QQuickItem* find(const QString& name) const { return findItem(view.window().contentItem(), name); }
  // isVisible() already takes hidden parents into account, but opacity() is the item's own value.
  // An item inside a faded-out parent still counts as shown as long as that parent stays visible.
  bool shows(const QString& name) const {
    QQuickItem* item = find(name);
    return item && item->isVisible() && item->opacity() > 0;
  }
  // A missing item yields a marker with its name instead of an empty string, so a failed
  // comparison tells an absent item from one with no text. Visibility is not checked here.
  QString textOf(const QString& name) const {
    QQuickItem* item = find(name);
    return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
  }
  // The editor's own screen state, created inside the editor. It is null while the editor is
  // closed, and callers use the result unchecked, so open a clip first.
  ClipEditorScreen* nav() const { return view.window().contentItem()->findChild<ClipEditorScreen*>(QStringLiteral("clipEditorScreen")); }
  // The frame is grabbed before the lookup, so the item is found and clicked in the state the
  // latest changes have led to.
  void tap(const QString& name) {
    view.grab();
    QQuickItem* item = find(name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    view.click(item);
  }
  /// Row `i` of the caption line list.
  QQuickItem* line(int i) const { return find(QStringLiteral("captionLine%1").arg(i)); }
  // Rows repeat the same item names, so the search is limited to the one row. The result is null
  // when that row does not exist.
  QQuickItem* lineItem(int i, const char* name) const {
    QQuickItem* row = line(i);
    return row ? findItem(row, QString::fromLatin1(name)) : nullptr;
  }

  // Mutable so that the const lookups above can go through the harness.
  mutable ViewHarness view;
  QQuickItem* root = nullptr;
};

// Reduce Motion on for the length of a test (the screens then switch at once).
struct ReducedMotion {
  // The setting lives in a process-wide singleton, so it would leak into later tests if it were
  // not put back. The destructor sets it to false whatever it was before, which means two of these
  // must not be nested.
  explicit ReducedMotion(bool on = true) { DesignTokens::instance()->setReduceMotion(on); }
  ~ReducedMotion() { DesignTokens::instance()->setReduceMotion(false); }
};

// Shared ground for the editor tests. The order is fixed: seed clips and caption files in `lib`,
// then loadVideo(), then editor.show(), then open() for a clip. Afterwards a test drives the
// window and checks the view model, the database and the disk separately.
class ClipEditorScreenTest : public ::testing::Test {
 protected:
  // No renderer is handed over here, so these tests stay with what needs no re-render. The suite
  // at the end of the file supplies one.
  void SetUp() override {
    services.database = lib.database;
    services.jobStore = lib.jobStore;
    services.artifactStore = lib.artifacts;
    vm->setServices(services);
  }
  // Keeps the video for rows(), which counts by its id. Loading finishes later, hence the wait of
  // up to 20 s before a test may rely on the clip list.
  void loadVideo(const LibraryVideo& v) {
    video = v;
    vm->setLibraryVideo(v);
    vm->load();
    ASSERT_TRUE(waitUntil([&] { return vm->loaded(); }, 20000));
  }
  /// A rendered clip row from `start` to `end`, ranked `rank`.
  ClipID addClip(const LibraryVideo& v, double start, double end, std::int64_t rank) {
    const ClipID clip = ClipID::random();
    CandidateRecord r;
    r.id = clip.uuidString();
    r.videoId = v.id.uuidString();
    r.startSeconds = start;
    r.endSeconds = end;
    r.stage = "rendered";
    r.source = "llmEnhanced";
    r.qualityScore = 3;
    r.rank = rank;
    r.createdAt = r.updatedAt = "2025-03-01T14:05:09Z";
    // The store decides the path, and the same path goes into the row's renderPath below, so the
    // row and the file on disk agree.
    const auto path = lib.artifacts->url(FileName::render(clip), v.id);
    // copy_file does not create missing folders and would throw without this.
    fs::create_directories(path.parent_path());
    fs::copy_file(fixturesDir() / "codec-h264.mp4", path, fs::copy_options::overwrite_existing);
    r.renderPath = path.string();
    // The row goes in after its file is in place, so a listed clip has its render from the start.
    lib.database->write([&](platform::Database& db) { r.insert(db); });
    return clip;
  }
  /// The clip's caption file with these lines, as the caption pass writes it.
  void writeCaptions(const LibraryVideo& v, const ClipID& clip, const std::vector<std::tuple<double, double, std::string>>& lines) {
    std::vector<TranscriptSegment> cues;
    // Each line becomes one cue with a single token spanning the whole cue. For example {0.5, 2.0,
    // "we kept going"} gives the token " we kept going" from 0.5 to 2.0, with a leading space. An
    // empty list still writes a file, one with no cues.
    for (const auto& [start, end, words] : lines) {
      TranscriptSegment cue;
      cue.id = Uuid::random();
      cue.startTime = start;
      cue.endTime = end;
      cue.text = words;
      cue.tokens = {TranscriptToken{" " + words, start, end}};
      cues.push_back(cue);
    }
    lib.artifacts->write(ClipCaptionArtifact(clip.uuidString(), ContentLanguage::english, cues, CaptionTiming::anchored,
                                             std::nullopt, std::nullopt),
                         FileName::captions(clip), v.id);
  }
  // Setting the drawer makes the scene's Loader build the editor, and the wait is for that. A
  // previous editor must be gone before the next open(), or its leftover item could satisfy this
  // wait.
  void open(const ClipID& clip) {
    vm->openEditor(text(clip));
    ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("clipEditor"); }));
    editor.view.grab();
  }
  // Reads the table directly instead of the view model's list, so a delete that changed just one
  // of them is noticed. A query without a value gives -1, which cannot pass for an empty table.
  std::int64_t rows() {
    return lib.database->read([&](platform::Database& db) {
      return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM candidates WHERE video_id = ?", {video.id.uuidString()})
          .value_or(-1);
    });
  }
  // The wording in force for each line, edited or not, as the view model reports it.
  QStringList lines(const ClipID& clip) const { return vm->captionLines(text(clip)); }

  // Members are destroyed in reverse order, so the scene goes first, then the view model it points
  // to, and the library with its database and files last. Keep this order when adding members.
  ClipsLibrary lib;
  ServiceHandles services;
  std::unique_ptr<CandidatesViewModel> vm = std::make_unique<CandidatesViewModel>();
  LibraryVideo video;
  EditorScene editor;
};

TEST_F(ClipEditorScreenTest, TheTitleIsTheClipsPlaceInTheShownListAndTheTimeLineItsSpan) {
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(124, seeded);  // best first: seeded[124 - p] is at place p
  // Rank 500 puts this clip behind the 124 seeded ones. Its times sit on either side of a rounding
  // step, which the expected time line below depends on.
  const ClipID span = addClip(v, 0.4, 59.6, 500);         // the last of 125
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));

  // Places are padded to two digits: 7 reads "07" and 123 stays as it is. In the time line each
  // end is rounded by itself, 0.4 to 0:00 and 59.6 to 1:00, while the length comes from the
  // unrounded times: 59.6 - 0.4 = 59.2, so 59s and not 60s.
  const struct {
    ClipID clip;
    const char* title;
    const char* timeLine;  // null: not checked
  } cases[] = {
      {seeded[124 - 7].id, "Clip 07", nullptr},
      {seeded[124 - 123].id, "Clip 123", nullptr},
      {span, "Clip 125", "0:00 – 1:00 · 59s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_NO_FATAL_FAILURE(open(c.clip));
    EXPECT_EQ(editor.textOf("editorTitle"), QString::fromUtf8(c.title));
    EXPECT_TRUE(editor.shows("editorTimeLine"));
    if (c.timeLine) {
      EXPECT_EQ(editor.textOf("editorTimeLine"), QString::fromUtf8(c.timeLine));
    }
    vm->closeEditor();
    // The Loader drops the editor a little after the drawer empties. Going on at once could let
    // the next open() see the old one.
    ASSERT_TRUE(editor.view.waitFor([&] { return !editor.find("clipEditor"); }));
  }

  // A clip the list's filter hides is no place in it; its times still show.
  vm->setFilter(CandidateFilter::edited);
  ASSERT_NO_FATAL_FAILURE(open(span));
  // Places count from 1, so "00" cannot be mistaken for a listed clip.
  EXPECT_EQ(editor.textOf("editorTitle"), QStringLiteral("Clip 00"));
  EXPECT_EQ(editor.textOf("editorTimeLine"), QString::fromUtf8("0:00 – 1:00 · 59s"));
}

TEST_F(ClipEditorScreenTest, EscapeLeavesTheCaptionsScreenThenClosesTheEditorAndTheEditsStay) {
  // Because the screens switch at once, the checks straight after a tap or an Escape need no wait.
  ReducedMotion reduced;
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(3, seeded);
  writeCaptions(v, seeded[0].id, {{0.5, 2.0, "we kept going"}, {2.0, 3.4, "and it worked"}});
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  const QString id = text(seeded[0].id);
  ASSERT_NO_FATAL_FAILURE(open(seeded[0].id));

  // Main: the clip's title, the tuner column over the footer, the delete button, the preview.
  EXPECT_EQ(editor.textOf("editorSubtitle"), QString::fromUtf8("AI cut this clip — tweaks on the right are optional"));
  EXPECT_TRUE(editor.shows("tunerScroll"));
  EXPECT_TRUE(editor.shows("editorFooterArea"));
  EXPECT_TRUE(editor.shows("deleteClipButton"));
  EXPECT_TRUE(editor.shows("editorPreviewColumn"));
  EXPECT_FALSE(editor.shows("captionLineList"));
  // The map is keyed by clip, and at() throws if no cues were fetched for it, so this covers both
  // the request and the two lines written above.
  EXPECT_EQ(vm->clipCaptionCues().at(seeded[0].id).size(), 2u) << "the editor asks for the clip's cues as it opens";
  editor.view.saveScreenshot("EditorMain");

  // The captions card's "Edit captions" opens the captions screen.
  editor.tap("captionsEditCaptionsButton");
  EXPECT_EQ(editor.textOf("editorTitle"), QStringLiteral("Edit captions"));
  EXPECT_EQ(editor.textOf("editorSubtitle"), QString::fromUtf8("Hand-fix the wording · line breaks and timing are kept"));
  EXPECT_TRUE(editor.shows("captionLineList"));
  EXPECT_FALSE(editor.shows("tunerScroll"));
  EXPECT_FALSE(editor.shows("editorFooterArea")) << "the footer belongs to the main screen";
  EXPECT_TRUE(editor.shows("editorPreviewColumn")) << "the preview stays on the captions screen";
  EXPECT_FALSE(editor.shows("deleteClipButton"));
  EXPECT_EQ(editor.nav()->backHelp(), QStringLiteral("Back to the editor (Esc)"));

  editor.view.key(Qt::Key_Escape);
  EXPECT_EQ(editor.nav()->screen(), ClipEditorScreen::Screen::main);
  EXPECT_TRUE(editor.shows("tunerScroll"));
  EXPECT_EQ(vm->drawerId(), id) << "Escape on the captions screen only goes back to the main screen";

  // Escape while the delete dialog is up is the dialog's: it closes, the editor stays.
  editor.tap("deleteClipButton");
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("deleteClipDialogTitle"); }));
  editor.view.key(Qt::Key_Escape);
  ASSERT_TRUE(editor.view.waitFor([&] { return !editor.shows("deleteClipDialogTitle"); }));
  EXPECT_EQ(vm->drawerId(), id);
  EXPECT_TRUE(editor.shows("clipEditor"));

  // A live edit, then Escape on the captions screen and on the main one: closed, asking nothing.
  vm->setCaptionsEnabled(id, false);
  editor.nav()->editCaptions();
  // Two presses are needed: the first returns from the captions screen to the main one, the second
  // closes the editor.
  editor.view.key(Qt::Key_Escape);
  editor.view.key(Qt::Key_Escape);
  EXPECT_EQ(vm->drawerId(), QString());
  // The drawer id empties immediately, but the editor item goes a moment later, hence a wait here
  // and none on the line above.
  ASSERT_TRUE(editor.view.waitFor([&] { return !editor.find("clipEditor"); }));
  EXPECT_EQ(vm->liveEdits().captionOverrides.at(seeded[0].id), false) << "closing keeps the live edits";

  // Reopened from the captions screen's last visit: on the main screen again.
  ASSERT_NO_FATAL_FAILURE(open(seeded[0].id));
  EXPECT_EQ(editor.nav()->screen(), ClipEditorScreen::Screen::main);
  EXPECT_TRUE(editor.shows("tunerScroll"));
}

TEST_F(ClipEditorScreenTest, EscapeUnderAnOpenPopoverClosesOnlyThePopover) {
  ReducedMotion reduced;
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  const QString id = text(seeded[0].id);
  ASSERT_NO_FATAL_FAILURE(open(seeded[0].id));
  vm->setCaptionFontScale(id, 1.2);  // something to reset, so that reset asks first
  const struct {
    const char* button;
    const char* popup;
  } cases[] = {{"captionsEditStyleButton", "captionStylePopover"},
               {"taglineEditStyleButton", "taglineStylePopover"},
               {"footerResetButton", "footerResetConfirm"}};
  QObject* top = editor.view.window().contentItem();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.popup);
    // A Qt Quick popup is a QObject and not an item, so findItem() cannot return it. It exists
    // before it is opened, which lets the pointer be taken ahead of the tap.
    QObject* popup = top->findChild<QObject*>(QString::fromLatin1(c.popup));
    ASSERT_NE(popup, nullptr);
    editor.tap(QString::fromLatin1(c.button));
    // `opened` turns true once the enter transition is over, so Escape meets a popover that is
    // fully up.
    ASSERT_TRUE(editor.view.waitFor([&] { return popup->property("opened").toBool(); }));
    editor.view.key(Qt::Key_Escape);
    // `visible` stays true through the exit transition. Waiting for it to drop keeps the closing
    // popover from covering the next button in the table.
    ASSERT_TRUE(editor.view.waitFor([&] { return !popup->property("visible").toBool(); }));
    EXPECT_EQ(vm->drawerId(), id) << "the editor stays open";
    EXPECT_EQ(editor.nav()->screen(), ClipEditorScreen::Screen::main);
  }
}

// Follows one flag through the editor: the card's button sets playingHook on the screen state, the
// pane and the card both read it, and the pane's hookEnded signal clears it.
TEST_F(ClipEditorScreenTest, TheHookPreviewPlaysInThePreviewPaneUntilItEnds) {
  ReducedMotion reduced;
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);  // the second clip has a cold open and a render
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  ASSERT_NO_FATAL_FAILURE(open(seeded[1].id));
  // A precondition: Preview has something to play just when the rendered file contains the teaser.
  ASSERT_TRUE(vm->renderedClipHasHook(seeded[1].id));
  QQuickItem* pane = editor.find("editorPreviewPane");
  QQuickItem* intro = editor.find("tunerIntroSection");
  ASSERT_TRUE(pane && intro);
  EXPECT_FALSE(pane->property("playingHook").toBool());

  editor.tap("hookPreviewButton");
  EXPECT_TRUE(editor.nav()->playingHook());
  EXPECT_TRUE(pane->property("playingHook").toBool()) << "the pane plays the teaser";
  EXPECT_TRUE(intro->property("previewActive").toBool()) << "and the card's Preview waits for it";

  // The pane says the teaser ended: the editor's flag drops, Preview is back.
  QMetaObject::invokeMethod(pane, "hookEnded");
  EXPECT_FALSE(editor.nav()->playingHook());
  EXPECT_FALSE(pane->property("playingHook").toBool());
  EXPECT_FALSE(intro->property("previewActive").toBool());
}

TEST_F(ClipEditorScreenTest, TheScreensCrossFadeUnlessMotionIsReduced) {
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  for (const bool reduce : {true, false}) {
    SCOPED_TRACE(reduce ? "reduced" : "animated");
    // Set before the switch and reset at the end of each round, so the second round runs with
    // motion on.
    ReducedMotion motion(reduce);
    ASSERT_NO_FATAL_FAILURE(open(seeded[0].id));
    // Both items are taken before the switch and stay valid until closeEditor(), as the two
    // screens live side by side during the fade.
    QQuickItem* captions = editor.find("captionLineList");
    QQuickItem* tuner = editor.find("tunerScroll");
    editor.nav()->editCaptions();
    if (reduce) {
      EXPECT_EQ(captions->opacity(), 1.0) << "the captions screen is there at once";
      EXPECT_FALSE(tuner->isVisible());
    } else {
      // Read straight after the call, with no event processing in between, so the fade cannot have
      // finished yet. The wait below then requires the same end state as the reduced case.
      EXPECT_LT(captions->opacity(), 1.0) << "the captions screen fades in";
      EXPECT_GT(tuner->opacity(), 0.0) << "the main screen fades out";
      EXPECT_TRUE(editor.view.waitFor([&] { return captions->opacity() == 1.0 && !tuner->isVisible(); }));
    }
    vm->closeEditor();
    ASSERT_TRUE(editor.view.waitFor([&] { return !editor.find("clipEditor"); }));
  }
}

TEST_F(ClipEditorScreenTest, DeleteAsksFirstAndOnlyItsDestructiveButtonRemovesTheClip) {
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(3, seeded);
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  const ClipID clip = seeded[1].id;
  // The path is worked out up front because it must still be checked after the clip is gone.
  const fs::path render = lib.artifacts->url(FileName::render(clip), v.id);
  ASSERT_NO_FATAL_FAILURE(open(clip));

  editor.tap("deleteClipButton");
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("deleteClipDialogTitle"); }));
  EXPECT_EQ(editor.textOf("deleteClipDialogTitle"), QStringLiteral("Delete this clip?"));
  EXPECT_EQ(editor.textOf("deleteClipDialogMessage"),
            QStringLiteral("This permanently removes this clip and its rendered file. To bring it back you'd need to "
                           "re-analyze the video."));
  EXPECT_EQ(editor.textOf("deleteClipConfirm"), QStringLiteral("Delete clip"));
  editor.view.saveScreenshot("deleteDialog");

  editor.tap("deleteClipCancel");
  ASSERT_TRUE(editor.view.waitFor([&] { return !editor.shows("deleteClipDialogTitle"); }));
  // A cancelled delete gives no event to wait for. The pause gives a wrongly started one time to
  // show up in the row, the list or the file checked next.
  editor.view.wait(200);
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(vm->candidates().size(), 3u);
  EXPECT_TRUE(fs::exists(render));
  EXPECT_EQ(vm->drawerId(), text(clip));

  editor.tap("deleteClipButton");
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("deleteClipConfirm"); }));
  editor.tap("deleteClipConfirm");
  // The delete runs asynchronously. The list shrinking is the sign that it is done, after which
  // the row, the file and the drawer are checked.
  ASSERT_TRUE(editor.view.waitFor([&] { return vm->candidates().size() == 2u; }, 20000));
  EXPECT_EQ(rows(), 2);
  EXPECT_FALSE(fs::exists(render));
  EXPECT_EQ(vm->drawerId(), QString()) << "deleting the open clip closes its editor";
  EXPECT_TRUE(editor.view.waitFor([&] { return !editor.find("clipEditor"); }));
}

TEST_F(ClipEditorScreenTest, ADeleteTheDatabaseRefusesLeavesTheEditorOpenAndSaysSo) {
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);
  // RAISE(ABORT) makes every DELETE on the table fail and undoes that statement, while reads and
  // other writes go on working. The trigger is added after seeding, so loading and opening behave
  // as usual and just the delete is refused.
  lib.database->write([](platform::Database& db) {
    db.execute("CREATE TRIGGER keep_clips BEFORE DELETE ON candidates BEGIN SELECT RAISE(ABORT, 'clips are kept'); END");
  });
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  ASSERT_NO_FATAL_FAILURE(open(seeded[0].id));
  EXPECT_FALSE(editor.shows("editorDeleteError"));

  editor.tap("deleteClipButton");
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("deleteClipConfirm"); }));
  editor.tap("deleteClipConfirm");
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("editorDeleteError"); }, 20000));
  // Just the opening words are compared, leaving room for details after them. The full text is
  // printed on failure.
  EXPECT_TRUE(editor.textOf("editorDeleteError").startsWith(QStringLiteral("The clip couldn't be deleted")))
      << editor.textOf("editorDeleteError").toStdString();
  EXPECT_EQ(vm->drawerId(), text(seeded[0].id));
  EXPECT_EQ(rows(), 2);
}

TEST_F(ClipEditorScreenTest, AClipNoLongerListedShowsOnlyItsHeaderAndAnEmptyCaptionsScreen) {
  ReducedMotion reduced;
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  // An id that matches no row. The view model still opens the drawer for it, so the editor has to
  // cope with a clip that has no times, preview or controls.
  ASSERT_NO_FATAL_FAILURE(open(ClipID::random()));
  EXPECT_EQ(editor.textOf("editorTitle"), QStringLiteral("Clip 00"));
  EXPECT_FALSE(editor.shows("editorTimeLine"));
  EXPECT_TRUE(editor.shows("deleteClipButton"));
  EXPECT_FALSE(editor.shows("editorPreviewColumn"));
  EXPECT_FALSE(editor.shows("tunerScroll"));
  EXPECT_FALSE(editor.shows("editorFooterArea"));
  editor.nav()->editCaptions();
  EXPECT_TRUE(editor.shows("captionLinesEmpty"));
}

// ---- The caption lines ----

class CaptionLines : public ClipEditorScreenTest {
 protected:
  void SetUp() override {
    // Must come first: it hands the services to the view model, which loadVideo() needs.
    ClipEditorScreenTest::SetUp();
    const LibraryVideo v = lib.addClipsVideo(2, seeded);
    clip = seeded[0].id;
    // The times are picked for the rounding test: one end on a half second, one start just short
    // of a minute, and cues that follow each other directly.
    writeCaptions(v, clip, {{12.4, 15.5, ai[0].toStdString()}, {59.5, 61.2, ai[1].toStdString()}, {61.2, 64.0, ai[2].toStdString()}});
    ASSERT_NO_FATAL_FAILURE(loadVideo(v));
    ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
    ASSERT_NO_FATAL_FAILURE(open(clip));
    editor.nav()->editCaptions();
    // Motion is not reduced here, so the captions screen fades in. The wait covers the last of the
    // three rows as well as the end of the fade, so that clicks land on a settled screen.
    ASSERT_TRUE(editor.view.waitFor([&] { return editor.line(2) && editor.find("captionLineList")->opacity() == 1.0; }));
    editor.view.grab();
  }
  bool marked(int i) const { return editor.lineItem(i, "captionLineEdited")->isVisible(); }
  QColor border(int i) const { return editor.lineItem(i, "captionLineFrame")->property("borderColor").value<QColor>(); }
  // What the field itself displays, as opposed to lines(), which asks the view model. Tests
  // compare both to catch the two drifting apart.
  QString field(int i) const { return editor.lineItem(i, "captionLineText")->property("text").toString(); }
  /// Puts the cursor into line `i` by a click, then where `key` takes it.
  void focusLine(int i, Qt::Key key) {
    editor.view.grab();
    // The click leaves the cursor wherever it hit the text, so `key` (Home or End) then moves it
    // to a known place. The key is sent after focus has arrived, or it would go elsewhere.
    editor.view.click(editor.lineItem(i, "captionLineText"));
    ASSERT_TRUE(editor.view.waitFor([&] { return editor.lineItem(i, "captionLineText")->hasActiveFocus(); }));
    editor.view.key(key);
  }
  // The stored edit for the clip, empty when there is none. Unlike lines() it does not fall back
  // to the AI wording, so it shows whether an edit exists at all.
  QStringList edited() const {
    const auto& edits = vm->liveEdits().captionTextEdits;
    QStringList out;
    if (const auto it = edits.find(clip); it != edits.end()) {
      for (const auto& line : it->second) out << QString::fromStdString(line);
    }
    return out;
  }

  const QStringList ai{"so we shipped it", "on a friday", "nobody slept"};
  std::vector<SeededClip> seeded;
  ClipID clip;
};

TEST_F(CaptionLines, EachCueIsARowWithItsRoundedTimesAndTheAIText) {
  // Times round to whole seconds with halves going up: 12.4 gives 0:12, 15.5 gives 0:16, and 59.5
  // gives 60, shown as 1:00. 61.2 gives 1:01 both as the end of one row and the start of the next.
  const struct {
    int row;
    const char* range;
  } cases[] = {{0, "0:12 – 0:16"}, {1, "1:00 – 1:01"}, {2, "1:01 – 1:04"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(editor.lineItem(c.row, "captionLineRange")->property("text").toString(), QString::fromUtf8(c.range));
    EXPECT_EQ(field(c.row), ai[c.row]);
    EXPECT_FALSE(marked(c.row));
  }
  EXPECT_EQ(editor.line(3), nullptr);
  EXPECT_FALSE(editor.shows("resetCaptionsButton")) << "no caption edits yet";
  EXPECT_FALSE(editor.shows("captionLinesEmpty"));
}

TEST_F(CaptionLines, TypingChangesExactlyThatLineAndTypingItBackClearsTheMarker) {
  ASSERT_NO_FATAL_FAILURE(focusLine(1, Qt::Key_End));
  editor.view.type(QStringLiteral("!!"));
  EXPECT_EQ(lines(clip), (QStringList{ai[0], ai[1] + "!!", ai[2]}));
  EXPECT_EQ(edited(), (QStringList{ai[0], ai[1] + "!!", ai[2]})) << "the whole list is the clip's caption edit";
  EXPECT_TRUE(marked(1));
  EXPECT_FALSE(marked(0));
  EXPECT_FALSE(marked(2));
  EXPECT_TRUE(colorNear(border(1), DSColor::accentBorder.toQColor(), 1));
  EXPECT_TRUE(colorNear(border(0), DSColor::white06.toQColor(), 1));
  EXPECT_TRUE(editor.shows("resetCaptionsButton"));
  editor.view.saveScreenshot("EditorCaptions");

  // Back to the AI's wording: no marker, nothing to reset, although the edit list is still there.
  editor.view.key(Qt::Key_Backspace);
  editor.view.key(Qt::Key_Backspace);
  EXPECT_EQ(lines(clip), ai);
  EXPECT_FALSE(marked(1));
  EXPECT_TRUE(colorNear(border(1), DSColor::white06.toQColor(), 1));
  EXPECT_FALSE(editor.shows("resetCaptionsButton"));
}

TEST_F(CaptionLines, TheCursorStaysWhereTheUserTypes) {
  ASSERT_NO_FATAL_FAILURE(focusLine(0, Qt::Key_Home));
  // If writing the line back to the field threw the cursor to the end, the "a" would land in front
  // and the remaining letters behind the sentence.
  editor.view.type(QStringLiteral("and "));
  EXPECT_EQ(lines(clip).at(0), QStringLiteral("and ") + ai[0]) << "each keystroke went where the cursor was";
  // The cursor stands after "and ", at position 4. Two steps right bring it to 6, just behind
  // "so", where the underscore is expected.
  editor.view.key(Qt::Key_Right);
  editor.view.key(Qt::Key_Right);
  editor.view.type(QStringLiteral("_"));
  EXPECT_EQ(lines(clip).at(0), QStringLiteral("and so_ we shipped it"));
  EXPECT_EQ(field(0), lines(clip).at(0));
}

TEST_F(CaptionLines, ResetCaptionsPutsTheAITextBackIntoTheFields) {
  ASSERT_NO_FATAL_FAILURE(focusLine(2, Qt::Key_End));
  editor.view.type(QStringLiteral(" again"));
  ASSERT_TRUE(editor.shows("resetCaptionsButton"));
  editor.tap("resetCaptionsButton");
  // Reset drops the stored edit itself rather than storing the AI wording as a new one. The field
  // that was typed into has to follow.
  EXPECT_EQ(edited(), QStringList());
  EXPECT_EQ(field(2), ai[2]);
  EXPECT_FALSE(marked(2));
  EXPECT_FALSE(editor.shows("resetCaptionsButton"));
}

TEST_F(CaptionLines, AnEmptiedLineIsStoredEmptyAndMarked) {
  ASSERT_NO_FATAL_FAILURE(focusLine(1, Qt::Key_End));
  // Ctrl+A selects the whole line, so the single Backspace empties it.
  editor.view.key(Qt::Key_A, Qt::ControlModifier);
  editor.view.key(Qt::Key_Backspace);
  // The emptied line keeps its slot as an empty string. Removing it would shift the lines after it
  // onto the wrong cues.
  EXPECT_EQ(lines(clip), (QStringList{ai[0], QString(), ai[2]}));
  EXPECT_TRUE(marked(1));
  EXPECT_TRUE(editor.lineItem(1, "captionLinePlaceholder")->isVisible());
  EXPECT_EQ(editor.lineItem(1, "captionLinePlaceholder")->property("text").toString(), QStringLiteral("Caption line"));
}

TEST_F(CaptionLines, AFieldGrowsToFourLinesThenScrollsInside) {
  // Looked up once and read after each change, so the row's item has to survive setCaptionLine()
  // instead of being rebuilt.
  QQuickItem* box = editor.lineItem(0, "captionLineField");
  const auto heightWith = [&](int lineCount) {
    QStringList words;
    for (int i = 0; i < lineCount; ++i) words << QStringLiteral("line %1").arg(i + 1);
    vm->setCaptionLine(text(clip), 0, words.join('\n'));
    editor.view.grab();
    return box->height();
  };
  const double one = heightWith(1);
  const double three = heightWith(3);
  const double four = heightWith(4);
  const double nine = heightWith(9);
  EXPECT_GT(three, one);
  EXPECT_GT(four, three);
  EXPECT_EQ(nine, four) << "beyond four lines the field keeps its height";
  // The last call left nine lines in the field, which are joined by eight line breaks.
  EXPECT_EQ(field(0).count('\n'), 8) << "and holds the whole text";
}

TEST_F(ClipEditorScreenTest, AClipWithoutCaptionLinesShowsTheEmptyState) {
  ReducedMotion reduced;
  std::vector<SeededClip> seeded;
  const LibraryVideo v = lib.addClipsVideo(2, seeded);
  writeCaptions(v, seeded[1].id, {});  // the caption pass found no lines
  ASSERT_NO_FATAL_FAILURE(loadVideo(v));
  ASSERT_NO_FATAL_FAILURE(editor.show(*vm));
  for (const ClipID& clip : {seeded[0].id, seeded[1].id}) {  // no caption file; an empty one
    ASSERT_NO_FATAL_FAILURE(open(clip));
    editor.nav()->editCaptions();
    EXPECT_TRUE(editor.shows("captionLinesEmpty"));
    EXPECT_FALSE(editor.shows("captionLineScroller"));
    EXPECT_EQ(editor.line(0), nullptr);
    vm->closeEditor();
    ASSERT_TRUE(editor.view.waitFor([&] { return !editor.find("clipEditor"); }));
  }
}

// ---- Over a video analysed for real: the delete button while the clip re-renders ----

// The real renderer behind a gate: a clip's render waits until the test opens it.
class GatedRenderer : public RenderProviding {
 public:
  explicit GatedRenderer(std::shared_ptr<RenderProviding> real) : real_(std::move(real)) {}
  // The flag changes under the lock, so a render between its check and its sleep cannot miss the
  // wake-up. The gate is not closed again: later renders pass straight through.
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Read from the test's thread without the lock, hence the atomic. It is not cleared afterwards,
  // so it means that a clip render has reached the gate, not that one is still held there.
  bool waiting() const { return waiting_; }

  // Just renderClip() is held back. This and the thumbnail calls go straight to the real renderer,
  // so the other work around a render is not blocked.
  bool normalizeAudio(const fs::path& source, const fs::path& output) override { return real_->normalizeAudio(source, output); }
  void renderClip(const fs::path& source, const RenderCandidate& candidate, const std::optional<fs::path>& crop,
                  const std::optional<fs::path>& audio, const RenderOptions& options, const fs::path& output) override {
    {
      // The inner block releases the lock before the real render starts, so open() or another
      // render does not have to wait for a long encode.
      std::unique_lock lock(mutex_);
      waiting_ = true;
      // The condition is checked before sleeping and after each wake-up, so an already open gate
      // does not block and a spurious wake-up does not let the render through.
      changed_.wait(lock, [&] { return open_; });
    }
    real_->renderClip(source, candidate, crop, audio, options, output);
  }
  void generateThumbnail(const fs::path& video, platform::MediaTime at, const fs::path& output) override {
    real_->generateThumbnail(video, at, output);
  }
  std::optional<FramingIssue> renderFramedThumbnail(const fs::path& video, const std::optional<fs::path>& crop,
                                                    const fs::path& output, double start, double end) override {
    return real_->renderFramedThumbnail(video, crop, output, start, end);
  }

 private:
  std::shared_ptr<RenderProviding> real_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::atomic<bool> waiting_{false};
};

class ClipEditorOverARealRun : public ::testing::Test {
 protected:
  // One analysed video serves the whole suite and is dropped after its last test.
  static void SetUpTestSuite() { makeAnalysedVideo(); }
  static void TearDownTestSuite() { dropAnalysedVideo(); }
  void SetUp() override {
    // Without fixtures there is no analysed video, and the test body would dereference null. A
    // skip in SetUp keeps it from running.
    if (!analysed_clips::analysed) GTEST_SKIP() << "no fixtures: run scripts/make-fixtures";
  }
};

TEST_F(ClipEditorOverARealRun, WhileTheClipReRendersDeleteIsGreyedAndInertThenTheApplyClosesTheEditor) {
  Library lib;
  auto gate = std::make_shared<GatedRenderer>(analysed_clips::analysed->renderer);
  // The gate has to be in the services before setServices() passes them on, or the view model
  // would render with the ungated one.
  lib.services.renderer = gate;
  lib.vm->setServices(lib.services);
  ASSERT_NO_FATAL_FAILURE(lib.load());
  // Declared after `lib`, so the scene is destroyed before the view model it points to.
  EditorScene editor;
  ASSERT_NO_FATAL_FAILURE(editor.show(*lib.vm));
  const QString id = lib.id(0);
  lib.vm->openEditor(id);
  ASSERT_TRUE(editor.view.waitFor([&] { return editor.shows("deleteClipButton"); }));
  QQuickItem* button = editor.find("deleteClipButton");
  EXPECT_TRUE(button->isEnabled());

  // A change to apply, made so that the apply below has something to render.
  lib.vm->setCaptionsEnabled(id, false);
  lib.vm->applyAndRerender(id);
  // Once a render is held at the gate, the rendering state cannot end by itself, and the checks
  // below have all the time they need.
  ASSERT_TRUE(editor.view.waitFor([&] { return gate->waiting(); }, 30000));
  ASSERT_TRUE(lib.vm->isRendering(id));
  EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(colorNear(editor.find("deleteClipLabel")->property("color").value<QColor>(), DSColor::white28.toQColor(), 1));
  editor.view.hover(button);
  // Leaves time for a hover fade to appear, so that an alpha of 0 means no fill and not one that
  // has yet to start.
  editor.view.wait(250);
  EXPECT_EQ(editor.find("deleteClipFill")->property("fillColor").value<QColor>().alpha(), 0) << "no hover fill";
  editor.view.click(button);
  // Nothing signals that a dialog did not open, so a short pause gives it the chance to.
  editor.view.wait(100);
  EXPECT_FALSE(editor.shows("deleteClipDialogTitle")) << "a greyed delete does nothing";
  editor.view.saveScreenshot("rendering");

  gate->open();
  // The real render runs now, which explains the long limit. The drawer emptying is the sign that
  // the apply went through.
  ASSERT_TRUE(editor.view.waitFor([&] { return lib.vm->drawerId().isEmpty(); }, 60000)) << "a successful apply closes the editor";
  // The re-render updates the existing clip and is not stored as a further row.
  EXPECT_EQ(lib.rows(), 2);
}

}  // namespace
}  // namespace kelvara::testing
