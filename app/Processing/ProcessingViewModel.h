#pragma once
// The processing screen's view model: one video's run at a time. It starts an analysis, a
// render-only restyle of a finished analysis or a resume of a paused run, asks the run to pause,
// or attaches to a job that is already under way, and turns the run's progress events (or the
// job row, when attached) into the properties the screen draws.
//
// Contract
// - Created by QML (`ProcessingViewModel {}`: it takes its services from the engine's
//   AppServices once they are ready) or by C++ (setServices); GUI thread only. Every property
//   notifies only when its value changes.
// - No operation fails: failures become `status` failed with a `statusDetail` text. Database,
//   file and orchestrator calls run on the application's workers; progress events and job-row
//   values come back on the GUI thread in order.
// - The run itself belongs to the orchestrator: stop() (the screen going away) only stops
//   following it, and a model destroyed while a run goes on just stops receiving its events.
// - The bar comes from ProgressEstimate, ticked every 0.1 s while a run is followed, with the
//   model's clock (replaceable for tests).
// - A restyle removes the old clips only once the orchestrator has admitted the new run, and it
//   holds the video's render lock from before the admission until they are gone, so the new
//   Render pass never starts on a half-cleared folder and a refused restyle keeps every clip and
//   edit. Every failure fixes the end time, so the elapsed time stops with it.
// - A resume renders with the look the run recorded (render_settings.json) when there is one,
//   not with the screen's defaults, which after a relaunch are not what the user chose.
// - pause() of an attached job that is still pending while this model drives no run of it: no
//   run is there to answer, so the job is recorded paused (ready to resume) instead of leaving
//   the screen pausing for good.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PipelineKit/PipelineConfig.h"
#include "PipelineKit/PipelineProgress.h"
#include "Platform/Concurrency/StreamSubscription.h"
#include "Platform/Database/DatabaseObservation.h"
#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Library/PipelineJob.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Processing/ProgressEstimate.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class ProcessingViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// The pass's raw name ("discover"), "" before the first.
  Q_PROPERTY(QString currentPass READ currentPassText NOTIFY currentPassChanged)
  Q_PROPERTY(double passProgress READ passProgress NOTIFY passProgressChanged)
  /// The status's raw name ("running").
  Q_PROPERTY(QString status READ statusText NOTIFY statusChanged)
  Q_PROPERTY(QString statusDetail READ statusDetailText NOTIFY statusDetailChanged)
  Q_PROPERTY(QString cloudErrorMessage READ cloudErrorText NOTIFY cloudErrorMessageChanged)
  Q_PROPERTY(qint64 candidateCount READ candidateCount NOTIFY candidateCountChanged)
  /// A number, or null before an estimate.
  Q_PROPERTY(QVariant estimatedCredits READ estimatedCreditsValue NOTIFY estimatedCreditsChanged)
  /// {current, total}, or null outside the Render pass.
  Q_PROPERTY(QVariant clipProgress READ clipProgressValue NOTIFY clipProgressChanged)
  /// {selected, suggested} as raw language names, or null.
  Q_PROPERTY(QVariant languageRecovery READ languageRecoveryValue NOTIFY languageRecoveryChanged)
  Q_PROPERTY(double overallDisplayProgress READ overallDisplayProgress NOTIFY overallDisplayProgressChanged)
  /// Set when the bar jumps to full at the end of a run: the view animates that one change only.
  Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
  Q_PROPERTY(bool started READ started NOTIFY processingDatesChanged)
  Q_PROPERTY(bool ended READ ended NOTIFY processingDatesChanged)

 public:
  using TimePoint = ProgressEstimate::TimePoint;
  using Clock = std::function<TimePoint()>;

  struct ClipCount {
    std::int64_t current = 0;
    std::int64_t total = 0;
    bool operator==(const ClipCount&) const = default;
  };
  struct LanguageRecovery {
    ContentLanguage selected;
    ContentLanguage suggested;
    bool operator==(const LanguageRecovery&) const = default;
  };
  /// What the screen hands to a run: the options the user chose. clipCount is the number of
  /// clips asked for (for a restyle, the number already rendered). A restyle ignores the
  /// maximum duration and the confirmation; the others ignore the tagline scale.
  struct RunSettings {
    CaptionStylePreset captionStyle = CaptionStylePreset::boldWord;
    TaglineCardStylePreset taglineCardStyle = TaglineCardStylePreset::titleCardWhite;
    bool coldOpenEnabled = true;
    bool captionsEnabled = true;
    std::optional<std::string> watermarkText;
    double captionFontScale = 1.0;
    double taglineFontScale = 1.0;
    std::int64_t clipCount = 10;
    std::int64_t maxClipDurationSeconds = 90;
    ContentLanguage language = ContentLanguage::english;
    bool languageConfirmed = false;
  };

  explicit ProcessingViewModel(QObject* parent = nullptr);
  ~ProcessingViewModel() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);
  /// The clock of the bar and of the start and end times (default: the steady clock).
  void setClock(Clock clock);

  void classBegin() override {}
  void componentComplete() override;

  void startProcessing(const LibraryVideo& video, const RunSettings& settings);
  void restyle(const LibraryVideo& video, const RunSettings& settings);
  void resume(const LibraryVideo& video, const RunSettings& settings);
  /// Follows a job that is pending, running, pausing or paused through its row.
  void observeJob(const PipelineJob& job, const LibraryVideo& video);
  Q_INVOKABLE void pause();
  /// Stops following: no more events, row values or ticks. The run goes on.
  Q_INVOKABLE void stop();
  /// Closes the recovery offer.
  Q_INVOKABLE void clearLanguageRecovery() { setLanguageRecovery(std::nullopt); }

  /// One event of the followed run.
  void handleProgress(const PipelineProgress& event);
  /// One step of the bar's clock (the timer calls it every 0.1 s).
  void tick();

  /// Seconds since the start, up to the end once there is one; none before a start.
  std::optional<double> elapsedTime(TimePoint now) const;
  /// The time left as text ("1m 40s") while running and an estimate exists.
  std::optional<std::string> remainingTime(TimePoint now) const;
  /// The same at the model's clock, for QML: seconds (or -1) and text (or "").
  Q_INVOKABLE double elapsedSecondsNow() const;
  Q_INVOKABLE QString remainingTimeNow() const;

  const std::optional<PassType>& currentPass() const { return currentPass_; }
  double passProgress() const { return passProgress_; }
  JobStatus status() const { return status_; }
  const std::optional<std::string>& statusDetail() const { return statusDetail_; }
  const std::optional<std::string>& cloudErrorMessage() const { return cloudErrorMessage_; }
  std::int64_t candidateCount() const { return candidateCount_; }
  const std::optional<std::int64_t>& estimatedCredits() const { return estimatedCredits_; }
  const std::optional<ClipCount>& clipProgress() const { return clipProgress_; }
  const std::optional<LanguageRecovery>& languageRecovery() const { return languageRecovery_; }
  void setLanguageRecovery(const std::optional<LanguageRecovery>& value);
  double overallDisplayProgress() const { return overall_; }
  bool finishing() const { return finishing_; }
  const std::optional<LibraryVideo>& currentVideo() const { return currentVideo_; }
  const std::optional<ContentLanguage>& currentLanguage() const { return currentLanguage_; }
  const std::optional<TimePoint>& processingStartDate() const { return startDate_; }
  const std::optional<TimePoint>& processingEndDate() const { return endDate_; }
  bool started() const { return startDate_.has_value(); }
  bool ended() const { return endDate_.has_value(); }
  /// Whether the bar's clock is running.
  bool ticking() const { return timer_.isActive(); }
  const ProgressEstimate& estimate() const { return estimate_; }

  QString currentPassText() const;
  QString statusText() const;
  QString statusDetailText() const;
  QString cloudErrorText() const;
  QVariant estimatedCreditsValue() const;
  QVariant clipProgressValue() const;
  QVariant languageRecoveryValue() const;

  /// The offer after a failed run: a language mismatch suggests the detected language (else
  /// chinese for english, english otherwise); no speech suggests chinese for english and
  /// english for the others, nothing without a language; every other error nothing.
  static std::optional<LanguageRecovery> recoveryFor(const std::exception_ptr& error,
                                                     std::optional<ContentLanguage> currentLanguage);

 Q_SIGNALS:
  void servicesChanged();
  void currentPassChanged();
  void passProgressChanged();
  void statusChanged();
  void statusDetailChanged();
  void cloudErrorMessageChanged();
  void candidateCountChanged();
  void estimatedCreditsChanged();
  void clipProgressChanged();
  void languageRecoveryChanged();
  void overallDisplayProgressChanged();
  void finishingChanged();
  void processingDatesChanged();

 private:
  struct Snapshot {
    JobStatus status;
    PassType pass;
    std::int64_t completedClipCount;
  };
  enum class RunKind { start, restyle, resume };

  void prepareRun(const LibraryVideo& video, ContentLanguage language, RunKind kind);
  void follow(platform::AsyncStream<PipelineProgress> stream);
  void applyCandidateCount(std::optional<std::int64_t> count);
  void applySnapshot(const Snapshot& snapshot);
  void finishObservation();
  void failWith(std::string detail);
  // The run's options for the orchestrator, or none after failing the run with the reason (a
  // configuration the pipeline refuses, or no services).
  std::optional<ProcessingOptions> admitRun(ContentLanguage language, bool languageConfirmed, const RunSettings& settings);
  void stopTrickle();
  void startTrickle();
  void finishDisplayProgress();
  void postCompletion();
  void syncBar();
  TimePoint now() const { return clock_(); }

  void setCurrentPass(std::optional<PassType> value);
  void setStatus(JobStatus value);
  void setStatusDetail(std::optional<std::string> value);
  void setCloudErrorMessage(std::optional<std::string> value);
  void setCandidateCount(std::int64_t value);
  void setEstimatedCredits(std::optional<std::int64_t> value);
  void setClipProgress(std::optional<ClipCount> value);
  void setFinishing(bool value);
  void setDates(std::optional<TimePoint> start, std::optional<TimePoint> end);
  void setEndDate(TimePoint end) { setDates(startDate_, end); }

  ServiceHandles services_;
  Clock clock_;
  ProgressEstimate estimate_;
  QTimer timer_;

  std::optional<PassType> currentPass_;
  double passProgress_ = 0;
  JobStatus status_ = JobStatus::pending;
  std::optional<std::string> statusDetail_;
  std::optional<std::string> cloudErrorMessage_;
  std::int64_t candidateCount_ = 0;
  std::optional<std::int64_t> estimatedCredits_;
  std::optional<ClipCount> clipProgress_;
  std::optional<LanguageRecovery> languageRecovery_;
  double overall_ = 0;
  bool finishing_ = false;
  std::optional<LibraryVideo> currentVideo_;
  std::optional<ContentLanguage> currentLanguage_;
  std::optional<TimePoint> startDate_;
  std::optional<TimePoint> endDate_;

  // The run this model drives: a new run or stop() moves the generation on, so late values of
  // an older one are dropped.
  std::uint64_t runGeneration_ = 0;
  bool drivingRun_ = false;  // following a stream of its own that has not ended
  platform::StreamSubscription events_;
  std::uint64_t observationGeneration_ = 0;
  std::optional<JobID> observedJob_;
  std::unique_ptr<platform::DatabaseObservation> observation_;
  // Last: a delivery never meets a member that is gone.
  BackgroundWork runWork_;
  BackgroundWork observeWork_;
  BackgroundWork requests_;
};

}  // namespace kelvara
