#include "app/Clips/ClipEditorScreen.h"

#include "app/Clips/CandidatesViewModel.h"

namespace kelvara {

ClipEditorScreen::ClipEditorScreen(QObject* parent) : QObject(parent) {}

void ClipEditorScreen::setViewModel(CandidatesViewModel* vm) {
  if (vm == viewModel_) return;
  viewModel_ = vm;
  Q_EMIT viewModelChanged();
  appear();
}

void ClipEditorScreen::setCandidateId(const QString& id) {
  if (id == candidateId_) return;
  candidateId_ = id;
  Q_EMIT candidateIdChanged();
  // Another clip opens on its main screen, with no teaser playing.
  setScreen(Screen::main);
  setPlayingHook(false);
  appear();
}

void ClipEditorScreen::appear() {
  // The captions section and the caption line list read the cues: ask for them once the clip
  // is known (the view model reads the file once per clip).
  if (viewModel_ && !candidateId_.isEmpty()) viewModel_->loadCaptionCues(candidateId_);
}

void ClipEditorScreen::setPlayingHook(bool playing) {
  if (playing == playingHook_) return;
  playingHook_ = playing;
  Q_EMIT playingHookChanged();
}

void ClipEditorScreen::setScreen(Screen screen) {
  if (screen == screen_) return;
  screen_ = screen;
  Q_EMIT screenChanged();
}

void ClipEditorScreen::back() {
  if (screen_ == Screen::captions) {
    setScreen(Screen::main);
    return;
  }
  // The live edits stay in the view model: reopening the clip shows them again.
  if (viewModel_) viewModel_->closeEditor();
}

void ClipEditorScreen::editCaptions() { setScreen(Screen::captions); }

// The tooltip and the subtitle are shown as written, not looked up; the accessibility label is.
QString ClipEditorScreen::backHelp() const {
  return screen_ == Screen::main ? QStringLiteral("Back to clips (Esc)") : QStringLiteral("Back to the editor (Esc)");
}

QString ClipEditorScreen::backAccessibility() const {
  return screen_ == Screen::main ? tr("Back to clips") : tr("Back to the editor");
}

QString ClipEditorScreen::subtitle() const {
  return screen_ == Screen::main ? QString::fromUtf8("AI cut this clip \u2014 tweaks on the right are optional")
                                 : QString::fromUtf8("Hand-fix the wording \u00b7 line breaks and timing are kept");
}

}  // namespace kelvara
