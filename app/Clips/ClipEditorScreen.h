#pragma once
// The clip editor's own state: which of its two screens is up, whether the hook teaser plays in
// the preview, and the back action with the header texts of each screen.
//
//   ClipEditorScreen { id: nav; viewModel: vm; candidateId: vm.drawerId }
//   onBack: nav.back()          // captions → main; main → closes the editor
//
// Each clip starts on the main screen with the teaser stopped: setting another candidateId (or
// the first one) resets both and asks the view model for the clip's caption cues, which it loads
// once per clip. The editor's edits are the view model's; nothing here is stored. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/Clips/CandidatesViewModel.h"

namespace kelvara {

class ClipEditorScreen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::CandidatesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(QString candidateId READ candidateId WRITE setCandidateId NOTIFY candidateIdChanged)
  Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
  Q_PROPERTY(bool onCaptions READ onCaptions NOTIFY screenChanged)
  Q_PROPERTY(bool playingHook READ playingHook WRITE setPlayingHook NOTIFY playingHookChanged)
  /// The back button's tooltip, shown as is.
  Q_PROPERTY(QString backHelp READ backHelp NOTIFY screenChanged)
  Q_PROPERTY(QString backAccessibility READ backAccessibility NOTIFY screenChanged)
  /// The line under the title, shown as is.
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY screenChanged)

 public:
  enum class Screen { main, captions };
  Q_ENUM(Screen)

  explicit ClipEditorScreen(QObject* parent = nullptr);

  CandidatesViewModel* viewModel() const { return viewModel_; }
  void setViewModel(CandidatesViewModel* vm);
  QString candidateId() const { return candidateId_; }
  void setCandidateId(const QString& id);
  Screen screen() const { return screen_; }
  bool onCaptions() const { return screen_ == Screen::captions; }
  bool playingHook() const { return playingHook_; }
  void setPlayingHook(bool playing);

  QString backHelp() const;
  QString backAccessibility() const;
  QString subtitle() const;

  /// Captions → main; on main, closes the editor (the view model's drawer).
  Q_INVOKABLE void back();
  Q_INVOKABLE void editCaptions();

 Q_SIGNALS:
  void viewModelChanged();
  void candidateIdChanged();
  void screenChanged();
  void playingHookChanged();

 private:
  void setScreen(Screen screen);
  void appear();

  QPointer<CandidatesViewModel> viewModel_;
  QString candidateId_;
  Screen screen_ = Screen::main;
  bool playingHook_ = false;
};

}  // namespace kelvara
