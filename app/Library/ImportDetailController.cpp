/*
 * Holds the choices of the import detail page, turns them into a run request and preselects the
 * spoken language. A new video queues prepareLanguage, which settles a first language and, where
 * needed, starts a probe on a worker; finishProbe takes its answer. The probe needs both a video
 * and the artifact store, and whichever comes last sets it off. analyze goes to startProcessing
 * directly or by way of the sign-in gate. The ProbeCancel object is shared with the worker, and
 * its identity also tells the current probe's answer from an outdated one.
 */
#include "app/Library/ImportDetailController.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>

#include "MLEngine/Speech/SpokenLanguageDetector.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaTime.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "SharedModels/KelvaraLog.h"
#include "VideoEngine/AudioExtractor.h"
#include "app/Foundation/AppServices.h"
#include "app/Library/ImportDetailRules.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Shell/ContentRouter/RunOptionsMap.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

const platform::Logger& log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("ImportDetail");
  return logger;
}


template <class E>
std::optional<E> fromText(const QString& text) {
  return platform::fromRaw<E>(text.toStdString());
}

// Writes the probe's window of the video's sound into its artifact folder and returns the file.
fs::path extractLanguageSample(const ArtifactStore& store, const LibraryVideo& video) {
  // The folder has to exist before the extractor writes into it; one that is already there is no
  // error.
  fs::create_directories(store.directory(video.id));
  const fs::path sample = store.url(ArtifactStore::FileName::audioSample, video.id);
  const auto range = import_detail::languageSampleRange(video.durationSeconds);
  AudioExtractor().extractAudio(fs::path(video.filePath), sample,
                                platform::MediaTimeRange{platform::MediaTime::fromSeconds(range.start, 600),
                                                         platform::MediaTime::fromSeconds(range.duration, 600)});
  return sample;
}

}  // namespace

// The running probe's cancellation, reachable from the GUI thread while a worker waits for it.
struct ImportDetailController::ProbeCancel {
  // Guards both fields below, because cancel() may come before the worker has made its task or
  // while it waits for it.
  std::mutex mutex;
  bool cancelled = false;
  std::function<void()> cancelTask;

  void cancel() {
    std::lock_guard lock(mutex);
    // The flag serves a worker that has no task yet: it reads the flag when it registers one. The
    // function serves a task already registered. Calling it under the lock keeps the task alive
    // for the call, as the worker needs the same lock to withdraw it.
    cancelled = true;
    if (cancelTask) cancelTask();
  }
};

ImportDetailController::ImportDetailController(QObject* parent)
    : QObject(parent), selectedLanguage_(content_language::fromSystemLocale()) {}

// The worker holds copies of the store, the video and the cancel object but not `this`; cancelling
// here asks it to stop while the members still exist.
ImportDetailController::~ImportDetailController() { cancelProbe(); }

void ImportDetailController::componentComplete() {
  schedulePrepare();
  if (services_.artifactStore) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // Checked again because setServices may have run while this waited; a store given that way is
    // kept.
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.artifactStore) setServices(*handles);
  });
}

void ImportDetailController::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  Q_EMIT videoChanged();  // the poster's place is the store's
  // A probe that found no store starts now. If these services have none either, startProbe marks
  // it as pending once more.
  if (probePending_) startProbe();
}

// ---- Inputs -----------------------------------------------------------------------------------

void ImportDetailController::setVideo(const std::optional<LibraryVideo>& video) {
  // Compares the whole video, so a changed field is signalled even with the same id;
  // prepareLanguage then compares ids and leaves the language alone.
  if (video == video_) return;
  video_ = video;
  Q_EMIT videoChanged();
  schedulePrepare();
}

QVariant ImportDetailController::videoValue() const {
  return LibraryVideoItem::toVariant(video_);
}

void ImportDetailController::setVideoValue(const QVariant& value) {
  setVideo(LibraryVideoItem::fromVariant(value));
}

QObject* ImportDetailController::libraryViewModelObject() const { return library_.data(); }

void ImportDetailController::setLibraryViewModelObject(QObject* model) {
  setLibraryViewModel(qobject_cast<LibraryViewModel*>(model));
}

void ImportDetailController::setLibraryViewModel(LibraryViewModel* model) {
  if (model == library_) return;
  library_ = model;
  Q_EMIT libraryViewModelChanged();
}

void ImportDetailController::setIsReanalyze(bool value) {
  if (value == isReanalyze_) return;
  isReanalyze_ = value;
  Q_EMIT isReanalyzeChanged();
  Q_EMIT optionsChanged();  // the subtitle
}

void ImportDetailController::setBlockedBy(const QString& title) {
  if (title == blockedBy_) return;
  blockedBy_ = title;
  Q_EMIT blockedByChanged();
  Q_EMIT analyzeStateChanged();
}

void ImportDetailController::setHasCancel(bool value) {
  if (value == hasCancel_) return;
  hasCancel_ = value;
  Q_EMIT hasCancelChanged();
}

void ImportDetailController::setSignedIn(bool value) {
  if (value == signedIn_) return;
  signedIn_ = value;
  Q_EMIT accountChanged();
  Q_EMIT analyzeStateChanged();
}

void ImportDetailController::setBalance(qint64 value) {
  if (value == balance_) return;
  balance_ = value;
  Q_EMIT accountChanged();
  Q_EMIT analyzeStateChanged();
}

// ---- Options ----------------------------------------------------------------------------------

#define KELVARA_SET_OPTION(member, value) \
  do {                                    \
    if ((value) == (member)) return;      \
    (member) = (value);                   \
    Q_EMIT optionsChanged();              \
  } while (false)

// The `return` inside KELVARA_SET_OPTION leaves the setter itself, so an equal value emits
// nothing.
void ImportDetailController::setSelectedCaptionStyle(CaptionStylePreset preset) { KELVARA_SET_OPTION(captionStyle_, preset); }
QString ImportDetailController::selectedCaptionStyleText() const { return rawName(captionStyle_); }
void ImportDetailController::setSelectedCaptionStyleText(const QString& raw) {
  // Text that gives no preset leaves the present style in force.
  if (const auto preset = fromText<CaptionStylePreset>(raw)) setSelectedCaptionStyle(*preset);
}
void ImportDetailController::setCaptionFontScale(double scale) { KELVARA_SET_OPTION(captionFontScale_, scale); }
QString ImportDetailController::selectedTaglineCardStyleText() const { return rawName(taglineCardStyle_); }
void ImportDetailController::setTaglineCardEnabled(bool value) { KELVARA_SET_OPTION(taglineCardEnabled_, value); }
void ImportDetailController::setHookEnabled(bool value) { KELVARA_SET_OPTION(hookEnabled_, value); }
void ImportDetailController::setCaptionsEnabled(bool value) { KELVARA_SET_OPTION(captionsEnabled_, value); }
void ImportDetailController::setClipCount(int count) { KELVARA_SET_OPTION(clipCount_, count); }
void ImportDetailController::setMaxClipDurationSeconds(int seconds) { KELVARA_SET_OPTION(maxClipDurationSeconds_, seconds); }

#undef KELVARA_SET_OPTION

QString ImportDetailController::selectedLanguageText() const { return rawName(selectedLanguage_); }

void ImportDetailController::setIsDroppingFiles(bool value) {
  if (value == isDroppingFiles_) return;
  isDroppingFiles_ = value;
  Q_EMIT isDroppingFilesChanged();
}

void ImportDetailController::setIsFileDialogPresented(bool value) {
  if (value == isFileDialogPresented_) return;
  isFileDialogPresented_ = value;
  Q_EMIT isFileDialogPresentedChanged();
}

void ImportDetailController::pickLanguage(const QString& raw) {
  if (const auto language = fromText<ContentLanguage>(raw)) pickLanguage(*language);
}

void ImportDetailController::pickLanguage(ContentLanguage language) {
  // Picking the language already shown still counts the first time: with English preselected,
  // choosing English sets userPickedLanguage_, and a later probe answer no longer replaces it.
  if (language == selectedLanguage_ && userPickedLanguage_) return;
  selectedLanguage_ = language;
  userPickedLanguage_ = true;
  Q_EMIT languageChanged();
}

// ---- What the page shows ------------------------------------------------------------------------

QString ImportDetailController::subtitle() const { return import_detail::subtitle(isReanalyze_, clipCount_); }

bool ImportDetailController::analyzeEnabled() const {
  return import_detail::analyzeState(signedIn_, balance_, !blockedBy_.isEmpty()).enabled;
}

QString ImportDetailController::analyzeHelp() const {
  return import_detail::analyzeState(signedIn_, balance_, !blockedBy_.isEmpty()).help;
}

QString ImportDetailController::creditChipText() const { return import_detail::creditChipText(balance_); }

QString ImportDetailController::priceText() const {
  return import_detail::priceText(video_ ? video_->durationSeconds : std::nullopt);
}

QVariantList ImportDetailController::languageChoices() const {
  QVariantList out;
  for (const auto& [language, raw] : platform::RawEnumTraits<ContentLanguage>::cases) {
    const std::string_view name = displayName(language);
    out.append(QVariantMap{{QStringLiteral("value"), fromView(raw)}, {QStringLiteral("text"), fromView(name)}});
  }
  return out;
}

QString ImportDetailController::selectedLanguageName() const {
  const std::string_view name = displayName(selectedLanguage_);
  // Passes the size along because a string_view need not end in a null character.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}


// ---- Actions ----------------------------------------------------------------------------------

void ImportDetailController::analyze() {
  if (!video_ || !analyzeEnabled()) return;
  if (signedIn_) {
    startProcessing();
    return;
  }
  if (showAnalyzeGate_) return;
  showAnalyzeGate_ = true;
  Q_EMIT showAnalyzeGateChanged();
}

void ImportDetailController::handleSignInVerified() {
  // Read before cancelAnalyzeGate clears it. A sign-in verified while the gate was down starts
  // nothing.
  const bool wasShown = showAnalyzeGate_;
  cancelAnalyzeGate();
  if (wasShown) startProcessing();
}

void ImportDetailController::cancelAnalyzeGate() {
  if (!showAnalyzeGate_) return;
  showAnalyzeGate_ = false;
  Q_EMIT showAnalyzeGateChanged();
}

QVariantMap ImportDetailController::startProcessingOptions() const {
  RenderOptions look = RenderOptions::forNewRun();
  look.captionStyle = captionStyle_;
  // The style member keeps its value while the card is off, so switching the card on again brings
  // the same style back.
  look.taglineCardStyle = taglineCardEnabled_ ? taglineCardStyle_ : TaglineCardStylePreset::none;
  look.coldOpenEnabled = hookEnabled_;
  look.captionsEnabled = captionsEnabled_;
  look.watermarkText.reset();
  look.captionFontScale = captionFontScale_;
  QVariantMap map = run_options_map::writeLook(look);
  // insert replaces an entry with the same key, so these three values win over whatever writeLook
  // put there.
  map.insert(QStringLiteral("clipCount"), clipCount_);
  map.insert(QStringLiteral("maxClipDurationSeconds"), maxClipDurationSeconds_);
  map.insert(QStringLiteral("language"), rawName(selectedLanguage_));
  return map;
}

void ImportDetailController::startProcessing() {
  // Needed besides the check in analyze: the video can be taken away while the gate is up, and QML
  // can call this directly.
  if (!video_) return;
  Q_EMIT startProcessingRequested(startProcessingOptions());
}

void ImportDetailController::cancelOrDiscard() {
  if (hasCancel_) {
    Q_EMIT cancelRequested();
    return;
  }
  // library_ is a QPointer and reads null once the model is deleted, so a late call does nothing.
  if (library_) library_->setSelectedProject(std::nullopt);
}

void ImportDetailController::importFiles(const QList<QUrl>& urls) {
  if (library_) library_->importVideos(urls);
}

// ---- Language preselection --------------------------------------------------------------------

void ImportDetailController::schedulePrepare() {
  if (prepareScheduled_) return;
  prepareScheduled_ = true;
  QMetaObject::invokeMethod(this, [this] {
    // Cleared before the run, so that an input changed by a slot during prepareLanguage queues
    // another run.
    prepareScheduled_ = false;
    prepareLanguage();
  }, Qt::QueuedConnection);
}

void ImportDetailController::prepareLanguage() {
  const std::optional<VideoID> id = video_ ? std::optional(video_->id) : std::nullopt;
  // Two levels of optional: the outer one is empty until the first run, the inner one stands for
  // "no video". A first run without a video therefore goes on, and a second one returns here.
  if (preparedFor_ && *preparedFor_ == id) return;
  preparedFor_ = id;
  // Comes before the new selection is made, so the older video's answer cannot overwrite it.
  cancelProbe();
  userPickedLanguage_ = false;
  if (!video_) {
    selectedLanguage_ = content_language::fromSystemLocale();
    Q_EMIT languageChanged();
    return;
  }
  const std::optional<ContentLanguage> stored = video_->contentLanguage;
  // The flag counts as it stands at this moment. setIsReanalyze schedules no run of its own, so it
  // must be set before the queued run for the video.
  if (isReanalyze_ && stored) {
    selectedLanguage_ = *stored;
    Q_EMIT languageChanged();
    return;
  }
  selectedLanguage_ = stored.value_or(content_language::fromSystemLocale());
  Q_EMIT languageChanged();
  startProbe();
}

void ImportDetailController::setDetecting(bool value) {
  if (value == isDetectingLanguage_) return;
  isDetectingLanguage_ = value;
  Q_EMIT languageChanged();
}

void ImportDetailController::startProbe() {
  if (!video_) return;
  // Set before the store is checked, so the page shows detection as running while the probe waits
  // for the services too.
  setDetecting(true);
  if (!services_.artifactStore) {
    probePending_ = true;  // the store comes with the services
    return;
  }
  probePending_ = false;
  auto cancel = std::make_shared<ProbeCancel>();
  // Marks this probe as the current one; the delivery below compares against this pointer.
  probeCancel_ = cancel;
  struct Outcome {
    std::optional<ContentLanguage> detected;
    std::string error;
    bool cancelled = false;
  };
  probes_.replace(
      [store = services_.artifactStore, video = *video_, cancel]() -> Outcome {
        // Its own task, so that a newer video can stop the extraction and the recogniser.
        platform::Task<std::optional<ContentLanguage>> task(platform::detached, [store, video] {
          return SpokenLanguageDetector().detectLanguage(extractLanguageSample(*store, video));
        });
        {
          std::lock_guard lock(cancel->mutex);
          // A cancel that came before the task existed found no function to call, so its flag is
          // acted on here.
          if (cancel->cancelled) task.cancel();
          // Refers to a local variable, which is valid just until the function is cleared below
          // under the same lock.
          cancel->cancelTask = [&task] { task.cancel(); };
        }
        // Waits without the lock; holding it would make cancel(), and with it the GUI thread, wait
        // for the whole probe.
        const auto result = task.result();
        {
          std::lock_guard lock(cancel->mutex);
          cancel->cancelTask = nullptr;
        }
        Outcome out;
        // Also true when a cancel came too late to stop the work: the result may be fine, yet
        // finishProbe does not use it.
        out.cancelled = task.isCancelled();
        if (result.ok()) {
          out.detected = result.get();
        } else if (!platform::isCancellation(result.error())) {
          out.error = platform::localizedDescription(result.error());
        } else {
          // A cancellation reported as an error leaves `error` empty, so it is not logged as a
          // failure.
          out.cancelled = true;
        }
        return out;
      },
      [this, cancel](Outcome outcome) {
        // cancelProbe resets probeCancel_ and a newer probe replaces it; in both cases the
        // pointers differ and the answer is dropped.
        if (cancel != probeCancel_) return;
        probeCancel_.reset();
        finishProbe(outcome.detected, outcome.error, outcome.cancelled);
      });
}

void ImportDetailController::finishProbe(std::optional<ContentLanguage> detected, const std::string& error,
                                         bool cancelled) {
  if (!error.empty()) log().error("Language detection failed: %{public}s", error);
  if (!cancelled && error.empty()) {
    // Uses the selection and the pick flag as they are now, not as they were when the probe began.
    const ContentLanguage next = import_detail::selectionAfterProbe(selectedLanguage_, detected, userPickedLanguage_);
    if (next != selectedLanguage_) {
      selectedLanguage_ = next;
      Q_EMIT languageChanged();
    }
  }
  // Reached after success, failure and cancellation alike, so the indicator does not stay on.
  setDetecting(false);
}

void ImportDetailController::cancelProbe() {
  // Without this, a later setServices would start the probe that was called off while waiting for
  // the store.
  probePending_ = false;
  probes_.invalidate();
  // Signals the worker before this side lets go of the object; the worker's own reference keeps it
  // alive until it is done.
  if (probeCancel_) probeCancel_->cancel();
  probeCancel_.reset();
  if (isDetectingLanguage_) setDetecting(false);
}

}  // namespace kelvara
