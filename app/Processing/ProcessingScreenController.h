#pragma once
// QML `ProcessingScreenController`: the processing screen's own part beside its view model. It
// decides, once per showing of the screen, what the run is (attach to the video's unfinished
// job, else a restyle or an analysis as the options' "startMode" says), holds the screen's few
// values of its own (the dismissed credit banner, the language picked in the recovery sheet) and
// derives what the panels show from the view model's state.
//
// Contract
// - GUI thread only. The view model is the screen's (QML declares both); the controller never
//   owns it and drops its reference when the model goes.
// - appear() starts the run at most once per controller, as soon as the model has its services
//   (at once, or when they arrive). The job query runs on the application's workers; a failed
//   query counts as no unfinished job. disappear() stops the model following the run; the run
//   itself goes on, and the next showing attaches to it.
// - Options: the router's map (raw enum texts; "startMode" "restyle" or "analyze"). A missing or
//   unreadable key keeps the default of a fresh pane; clipCount is kept at 1 or more and
//   maxClipDurationSeconds within 30–600, the pipeline's limits.
// - Derived properties notify through stateChanged on every change of the model's state; the
//   timer line changes only through refreshTimerText() (the view's one-second clock) and when the
//   run's status or dates change.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/Account/EntitlementState.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Processing/ProcessingViewModel.h"

namespace kelvara {

class ProcessingScreenController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kelvara::ProcessingViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
  /// A LibraryVideoItem.
  Q_PROPERTY(QVariant video READ videoValue WRITE setVideoValue NOTIFY videoChanged)
  Q_PROPERTY(QVariantMap options READ options WRITE setOptions NOTIFY optionsChanged)
  /// The account's credit state (App.entitlement); null hides the credit banner.
  Q_PROPERTY(kelvara::EntitlementState* entitlement READ entitlement WRITE setEntitlement NOTIFY creditBannerChanged)
  /// Whether the run has been decided: until then the screen shows its initialising state.
  Q_PROPERTY(bool started READ started NOTIFY startedChanged)

  Q_PROPERTY(QString title READ title NOTIFY videoChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY videoChanged)
  Q_PROPERTY(bool creditBannerShown READ creditBannerShown NOTIFY creditBannerChanged)
  /// "pause", "resumeAndCancel" or "none".
  Q_PROPERTY(QString runControls READ runControls NOTIFY stateChanged)
  Q_PROPERTY(bool pausingNoticeShown READ pausingNoticeShown NOTIFY stateChanged)
  /// "completed", "degraded", "failed" or "" while the run goes on.
  Q_PROPERTY(QString finishedState READ finishedState NOTIFY stateChanged)
  /// The degraded line: the model's detail, else "Some clips failed".
  Q_PROPERTY(QString degradedText READ degradedText NOTIFY stateChanged)
  Q_PROPERTY(QString percentText READ percentText NOTIFY stateChanged)
  /// The pass chain's time left, taken at each change of the model's state ("" for none).
  Q_PROPERTY(QString remainingText READ remainingText NOTIFY stateChanged)
  /// {label, value, unit, emphasized} for each statistic shown.
  Q_PROPERTY(QVariantList heroStats READ heroStats NOTIFY stateChanged)
  Q_PROPERTY(QString timerText READ timerText NOTIFY timerTextChanged)

  Q_PROPERTY(bool recoveryShown READ recoveryShown NOTIFY recoveryChanged)
  Q_PROPERTY(QString recoveryMessage READ recoveryMessage NOTIFY recoveryChanged)
  /// Raw language name and its display name.
  Q_PROPERTY(QString recoveryPickedLanguage READ recoveryPickedLanguage NOTIFY recoveryChanged)
  Q_PROPERTY(QString recoveryPickedName READ recoveryPickedName NOTIFY recoveryChanged)
  /// Every spoken language as {raw, name}, in declaration order.
  Q_PROPERTY(QVariantList languages READ languages CONSTANT)

 public:
  explicit ProcessingScreenController(QObject* parent = nullptr);
  ~ProcessingScreenController() override;

  ProcessingViewModel* viewModel() const { return viewModel_.data(); }
  void setViewModel(ProcessingViewModel* model);
  QVariant videoValue() const;
  void setVideoValue(const QVariant& value);
  const std::optional<LibraryVideo>& video() const { return video_; }
  const QVariantMap& options() const { return options_; }
  void setOptions(const QVariantMap& options);
  EntitlementState* entitlement() const { return entitlement_.data(); }
  void setEntitlement(EntitlementState* state);
  bool started() const { return started_; }

  /// The run's settings and start mode as the options map gives them.
  static ProcessingViewModel::RunSettings settingsFrom(const QVariantMap& options);
  static bool restyleMode(const QVariantMap& options);

  /// The screen came on screen: decides the run once.
  Q_INVOKABLE void appear();
  /// The screen went away: the model stops following the run.
  Q_INVOKABLE void disappear();

  // The panels' actions.
  Q_INVOKABLE void pause();
  Q_INVOKABLE void resume();
  Q_INVOKABLE void retry();
  Q_INVOKABLE void dismissCreditWarning();
  /// Opens the settings panel on its credits tab.
  Q_INVOKABLE void buyCredits();
  Q_INVOKABLE void pickRecoveryLanguage(const QString& raw);
  /// Closes the recovery offer (Cancel, or the sheet closed any other way).
  Q_INVOKABLE void dismissRecovery();
  /// Re-analyze: closes the offer and returns the picked language's raw name for the caller's
  /// callback.
  Q_INVOKABLE QString confirmRecovery();
  Q_INVOKABLE void refreshTimerText();

  QString title() const;
  QString subtitle() const;
  bool creditWarnDismissed() const { return creditWarnDismissed_; }
  bool creditBannerShown() const;
  QString runControls() const;
  bool pausingNoticeShown() const;
  QString finishedState() const;
  QString degradedText() const;
  QString percentText() const;
  QString remainingText() const;
  QVariantList heroStats() const;
  QString timerText() const { return timerText_; }
  bool recoveryShown() const;
  QString recoveryMessage() const;
  QString recoveryPickedLanguage() const;
  QString recoveryPickedName() const;
  QVariantList languages() const;

 Q_SIGNALS:
  void viewModelChanged();
  void videoChanged();
  void optionsChanged();
  void startedChanged();
  void stateChanged();
  void creditBannerChanged();
  void timerTextChanged();
  void recoveryChanged();

 private:
  void startWhenReady();
  void begin();
  void onRecoveryChanged();

  QPointer<ProcessingViewModel> viewModel_;
  QList<QMetaObject::Connection> modelConnections_;
  std::optional<LibraryVideo> video_;
  QVariantMap options_;
  QPointer<EntitlementState> entitlement_;
  QMetaObject::Connection balanceConnection_;
  bool appeared_ = false;
  bool started_ = false;
  bool creditWarnDismissed_ = false;
  ContentLanguage recoveryPicked_ = ContentLanguage::english;
  QString timerText_;
  BackgroundWork query_;
};

}  // namespace kelvara
