/*
 * Decides what run the processing screen follows and turns the view model's state into the values
 * its panels show. The model, the video, the model's services and the screen's appearance can
 * arrive in any order; each arrival calls startWhenReady(), and the one that completes the set
 * triggers begin(). That looks for an unfinished job on a worker, then tells the model to observe,
 * restyle or analyze. From there the model's signals are passed on as this class's own
 * notifications, and the getters compute their answers from the model when read.
 */
#include "app/Processing/ProcessingScreenController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Processing/ProcessingScreenTexts.h"
#include "app/Shell/ContentRouter/RunOptionsMap.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

// Built on the first call and shared afterwards. That call may come from the query's worker, which
// is fine because a function-local static is initialised once even with several threads.
const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("ProcessingView");
  return logger;
}


// A job the screen follows rather than starting another run.
bool unfinished(JobStatus status) {
  return status == JobStatus::pending || status == JobStatus::running || status == JobStatus::pausing ||
         status == JobStatus::paused;
}

QVariantMap stat(const QString& label, const QString& value, const QString& unit, bool emphasized) {
  return {{QStringLiteral("label"), label},
          {QStringLiteral("value"), value},
          {QStringLiteral("unit"), unit},
          {QStringLiteral("emphasized"), emphasized}};
}

}  // namespace

ProcessingScreenController::ProcessingScreenController(QObject* parent) : QObject(parent) {
  // The same text refreshTimerText() produces without a model, so a refresh before one is set
  // emits nothing.
  timerText_ = QStringLiteral("—");
}

ProcessingScreenController::~ProcessingScreenController() = default;

// ---- Inputs ------------------------------------------------------------------------------------

void ProcessingScreenController::setViewModel(ProcessingViewModel* model) {
  // Setting the same model again must not connect its signals a second time.
  if (model == viewModel_) return;
  // Connections to the previous model are cut first; otherwise it would go on driving this
  // screen's notifications for as long as it lives.
  for (const auto& c : modelConnections_) disconnect(c);
  modelConnections_.clear();
  viewModel_ = model;
  if (model) {
    const auto changed = [this] { Q_EMIT stateChanged(); };
    // These changes need no work here beyond telling QML to read the derived properties again. The
    // timer line is left out, since its text is stored and refreshed separately.
    for (auto signal : {&ProcessingViewModel::currentPassChanged, &ProcessingViewModel::passProgressChanged,
                        &ProcessingViewModel::statusDetailChanged, &ProcessingViewModel::cloudErrorMessageChanged,
                        &ProcessingViewModel::candidateCountChanged, &ProcessingViewModel::estimatedCreditsChanged,
                        &ProcessingViewModel::clipProgressChanged, &ProcessingViewModel::overallDisplayProgressChanged}) {
      modelConnections_ << connect(model, signal, this, changed);
    }
    // A new status or start or end shows in the timer line at once, not at the next second.
    for (auto signal : {&ProcessingViewModel::statusChanged, &ProcessingViewModel::processingDatesChanged}) {
      modelConnections_ << connect(model, signal, this, [this] {
        Q_EMIT stateChanged();
        refreshTimerText();
      });
    }
    // Recovery has its own handler because a new offer also resets the picked language.
    modelConnections_ << connect(model, &ProcessingViewModel::languageRecoveryChanged, this,
                                 &ProcessingScreenController::onRecoveryChanged);
    // Services may arrive after the model is set. startWhenReady() checks all its conditions
    // again, so repeated signals do no harm.
    modelConnections_ << connect(model, &ProcessingViewModel::servicesChanged, this,
                                 &ProcessingScreenController::startWhenReady);
    // QPointer is already cleared when destroyed is emitted, so the getters that QML calls in
    // answer to these signals see no model instead of a dying one.
    modelConnections_ << connect(model, &QObject::destroyed, this, [this] {
      Q_EMIT viewModelChanged();
      Q_EMIT stateChanged();
      Q_EMIT recoveryChanged();
    });
  }
  Q_EMIT viewModelChanged();
  Q_EMIT stateChanged();
  Q_EMIT recoveryChanged();
  refreshTimerText();
  // Comes last, so that QML has been told of the new model before a run can begin on it.
  startWhenReady();
}

QVariant ProcessingScreenController::videoValue() const {
  return LibraryVideoItem::toVariant(video_);
}

void ProcessingScreenController::setVideoValue(const QVariant& value) {
  std::optional<LibraryVideo> video = LibraryVideoItem::fromVariant(value);
  // An equal video causes no notification and no start attempt. A different one set after the
  // start changes the title and subtitle, but started_ keeps it from starting another run.
  if (video == video_) return;
  video_ = std::move(video);
  Q_EMIT videoChanged();
  startWhenReady();
}

void ProcessingScreenController::setOptions(const QVariantMap& options) {
  if (options == options_) return;
  // Just stored here. The map is turned into settings at the moment a run is started, resumed or
  // retried, so each of those uses the options then in force.
  options_ = options;
  Q_EMIT optionsChanged();
}

void ProcessingScreenController::setEntitlement(EntitlementState* state) {
  if (state == entitlement_) return;
  // On the first call this connection is still empty and disconnecting it does nothing.
  disconnect(balanceConnection_);
  entitlement_ = state;
  if (state) {
    balanceConnection_ = connect(state, &EntitlementState::balanceChanged, this,
                                 &ProcessingScreenController::creditBannerChanged);
  }
  // The banner depends on the balance of whichever state is set, so replacing the state must
  // notify just as a balance change does.
  Q_EMIT creditBannerChanged();
}

ProcessingViewModel::RunSettings ProcessingScreenController::settingsFrom(const QVariantMap& options) {
  const RunOptions o = run_options_map::read(options);
  ProcessingViewModel::RunSettings s;
  s.captionStyle = o.look.captionStyle;
  s.taglineCardStyle = o.look.taglineCardStyle;
  s.coldOpenEnabled = o.look.coldOpenEnabled;
  s.captionsEnabled = o.look.captionsEnabled;
  s.watermarkText = o.look.watermarkText;
  s.captionFontScale = o.look.captionFontScale;
  s.taglineFontScale = o.look.taglineFontScale;
  // Zero or a negative count becomes 1.
  s.clipCount = std::max<std::int64_t>(o.clipCount, 1);
  // A request for 10 seconds becomes 30, and one for 900 becomes 600.
  s.maxClipDurationSeconds = std::clamp<std::int64_t>(o.maxClipDurationSeconds, 30, 600);
  s.language = o.language;
  s.languageConfirmed = o.languageConfirmed;
  return s;
}

bool ProcessingScreenController::restyleMode(const QVariantMap& options) {
  return options.value(QStringLiteral("startMode")).toString() == QStringLiteral("restyle");
}

// ---- Start on appearance -----------------------------------------------------------------------

void ProcessingScreenController::appear() {
  appeared_ = true;
  startWhenReady();
}

void ProcessingScreenController::disappear() {
  // Cleared so that services or a video arriving while the screen is away cannot start a run.
  // started_ stays as it is: a controller that has already begun does not begin again on its next
  // appear().
  appeared_ = false;
  query_.invalidate();
  if (viewModel_) viewModel_->stop();
}

void ProcessingScreenController::startWhenReady() {
  // The order of these tests matters in one place: viewModel_ must be known to exist before its
  // services are asked for. A call that finds something still absent simply returns, and the next
  // arrival tries again.
  if (started_ || !appeared_ || !viewModel_ || !video_ || !viewModel_->services().available()) return;
  begin();
}

void ProcessingScreenController::begin() {
  // Set before the query is launched, not when it answers. Any startWhenReady() call made while
  // the query is running then returns early instead of launching a second one.
  started_ = true;
  Q_EMIT startedChanged();
  // A copy, so the job found and the run started concern the same video even if video_ is replaced
  // during the query.
  const LibraryVideo video = *video_;
  // The first function does the lookup and the second acts on its result. The lookup captures the
  // job store and the video's id by value, so it needs neither this object nor the model while it
  // runs on a worker.
  query_.run(
      [jobStore = viewModel_->services().jobStore, videoId = video.id]() -> std::optional<PipelineJob> {
        try {
          for (const auto& job : jobStore->jobs(videoId)) {
            // The first unfinished job in the store's order is taken; finished ones are passed
            // over.
            if (unfinished(job.status)) return job;
          }
        } catch (...) {
          // Handled here so that the lookup still returns an answer and the screen goes on to
          // start a run.
          log().error("Failed to look up the video's jobs: %s", platform::localizedDescription(std::current_exception()));
        }
        return std::nullopt;
      },
      [this, video](std::optional<PipelineJob> job) {
        // The model may have gone while the query was running.
        if (!viewModel_) return;
        // Read now rather than in begin(), so options changed during the query count.
        const auto settings = settingsFrom(options_);
        // An unfinished job comes before the start mode: even with "restyle" asked for, the screen
        // follows that job and the settings go unused.
        if (job) {
          viewModel_->observeJob(*job, video);
        } else if (restyleMode(options_)) {
          viewModel_->restyle(video, settings);
        } else {
          viewModel_->startProcessing(video, settings);
        }
      });
}

// ---- Actions -----------------------------------------------------------------------------------

void ProcessingScreenController::pause() {
  if (viewModel_) viewModel_->pause();
}

void ProcessingScreenController::resume() {
  // The model is handed the video and the settings again, taken from the options as they now
  // stand.
  if (viewModel_ && video_) viewModel_->resume(*video_, settingsFrom(options_));
}

void ProcessingScreenController::retry() {
  // Goes straight to the model, without begin()'s job lookup, and leaves started_ set.
  if (viewModel_ && video_) viewModel_->startProcessing(*video_, settingsFrom(options_));
}

void ProcessingScreenController::dismissCreditWarning() {
  if (creditWarnDismissed_) return;
  // Nothing here resets the flag, so the banner stays hidden for this controller's life even if
  // the balance leaves 0 and returns to it.
  creditWarnDismissed_ = true;
  Q_EMIT creditBannerChanged();
}

void ProcessingScreenController::buyCredits() {
  AppNotificationCenter::defaultCenter().post(app_notification::openSettings, static_cast<int>(SettingsTab::credits));
}

void ProcessingScreenController::pickRecoveryLanguage(const QString& raw) {
  const auto language = fromRaw<ContentLanguage>(raw.toStdString());
  // Unknown text leaves the current pick alone, and picking the same language again emits nothing.
  if (!language || *language == recoveryPicked_) return;
  recoveryPicked_ = *language;
  Q_EMIT recoveryChanged();
}

void ProcessingScreenController::dismissRecovery() {
  if (viewModel_ && viewModel_->languageRecovery()) viewModel_->clearLanguageRecovery();
}

QString ProcessingScreenController::confirmRecovery() {
  // Closing the offer first does not lose the pick: onRecoveryChanged() overwrites recoveryPicked_
  // only while an offer is present.
  dismissRecovery();
  return recoveryPickedLanguage();
}

void ProcessingScreenController::onRecoveryChanged() {
  // Each showing of the sheet starts from the suggested language.
  if (viewModel_ && viewModel_->languageRecovery()) recoveryPicked_ = viewModel_->languageRecovery()->suggested;
  Q_EMIT recoveryChanged();
}

void ProcessingScreenController::refreshTimerText() {
  QString text = QStringLiteral("—");
  if (viewModel_) {
    // One reading of the clock serves both times, so elapsed and remaining describe the same
    // instant.
    const auto now = std::chrono::steady_clock::now();
    text = processing_screen::timerText(viewModel_->elapsedTime(now), viewModel_->remainingTime(now),
                                        viewModel_->ended(), viewModel_->status());
  }
  // Called every second by the view, so QML is notified only when the text really differs.
  if (text == timerText_) return;
  timerText_ = text;
  Q_EMIT timerTextChanged();
}

// ---- Derived -----------------------------------------------------------------------------------

QString ProcessingScreenController::title() const { return video_ ? QString::fromStdString(video_->title) : QString(); }

QString ProcessingScreenController::subtitle() const {
  return video_ ? processing_screen::subtitle(*video_) : QString();
}

bool ProcessingScreenController::creditBannerShown() const {
  return entitlement_ && processing_screen::showsCreditBanner(entitlement_->balance(), creditWarnDismissed_);
}

QString ProcessingScreenController::runControls() const {
  // Before the run is decided no buttons show, although a pending status alone would already offer
  // pause.
  if (!viewModel_ || !started_) return QStringLiteral("none");
  switch (processing_screen::runControls(viewModel_->status())) {
    case processing_screen::RunControls::pause: return QStringLiteral("pause");
    case processing_screen::RunControls::resumeAndCancel: return QStringLiteral("resumeAndCancel");
    case processing_screen::RunControls::none: break;
  }
  return QStringLiteral("none");
}

bool ProcessingScreenController::pausingNoticeShown() const {
  return viewModel_ && processing_screen::showsPausingNotice(viewModel_->status());
}

QString ProcessingScreenController::finishedState() const {
  if (!viewModel_) return {};
  switch (viewModel_->status()) {
    case JobStatus::completed: return QStringLiteral("completed");
    case JobStatus::degraded: return QStringLiteral("degraded");
    case JobStatus::failed: return QStringLiteral("failed");
    default: return {};
  }
}

QString ProcessingScreenController::degradedText() const {
  if (viewModel_ && viewModel_->statusDetail()) return QString::fromStdString(*viewModel_->statusDetail());
  return QCoreApplication::translate("ProcessingView", "Some clips failed");
}

QString ProcessingScreenController::percentText() const {
  return processing_screen::percentText(viewModel_ ? viewModel_->overallDisplayProgress() : 0);
}

QString ProcessingScreenController::remainingText() const {
  if (!viewModel_) return {};
  return QString::fromStdString(viewModel_->remainingTime(std::chrono::steady_clock::now()).value_or(""));
}

QVariantList ProcessingScreenController::heroStats() const {
  const auto tr = [](const char* text) { return QCoreApplication::translate("ProcessingView", text); };
  QVariantList stats;
  stats << stat(tr("FOUND SO FAR"), QString::number(viewModel_ ? viewModel_->candidateCount() : 0), tr("candidates"), true);
  stats << stat(tr("ON DEVICE"), QStringLiteral("100%"), QString(), false);
  // The cost entry is added only when the model has an estimate, so the list holds two or three
  // entries. An estimate of 12 reads "~12".
  if (viewModel_ && viewModel_->estimatedCredits()) {
    stats << stat(tr("EST. COST"), u'~' + QString::number(*viewModel_->estimatedCredits()), tr("credits"), false);
  }
  return stats;
}

bool ProcessingScreenController::recoveryShown() const { return viewModel_ && viewModel_->languageRecovery(); }

QString ProcessingScreenController::recoveryMessage() const {
  // This check also guards the dereference of the model and its offer below.
  if (!recoveryShown()) return {};
  return processing_screen::recoveryMessage(viewModel_->languageRecovery()->selected);
}

QString ProcessingScreenController::recoveryPickedLanguage() const { return fromView(toRaw(recoveryPicked_)); }

QString ProcessingScreenController::recoveryPickedName() const { return fromView(displayName(recoveryPicked_)); }

QVariantList ProcessingScreenController::languages() const {
  QVariantList list;
  for (const auto& [language, raw] : platform::RawEnumTraits<ContentLanguage>::cases) {
    list << QVariantMap{{QStringLiteral("raw"), fromView(raw)}, {QStringLiteral("name"), fromView(displayName(language))}};
  }
  return list;
}

}  // namespace kelvara
