/*
 * Carries a run from request to screen along two paths. For a new run, prepareRun resets the shown
 * state and lets go of the previous run, a worker calls the orchestrator, and follow delivers the
 * stream it gets back to handleProgress on the GUI thread. For an attached job, observeJob has a
 * worker read the job row, and applySnapshot applies each value. Both paths feed estimate_, whose
 * numbers syncBar copies into the bar's properties. The counters runGeneration_ and
 * observationGeneration_ tie each callback to the run or row it was made for, so ending either one
 * must also move its counter on.
 */
#include "app/Processing/ProcessingViewModel.h"

#include <QVariantMap>

#include <array>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Storage/VideoRenderLock.h"
#include "Platform/Database/DatabaseError.h"
#include "Platform/Errors/Errors.h"
#include "SharedModels/KelvaraLog.h"
#include "SharedModels/Style/RenderSettings.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

const platform::Logger& log() {
  // A function-local static is built on first use and its initialization is thread-safe, which
  // matters because the worker closures below log as well as the GUI thread.
  static const platform::Logger logger = KelvaraLog::makeLogger("ProcessingViewModel");
  return logger;
}

// The passes the bar is divided into for a new run, a resumed run and an attached job. A restyle
// is measured against renderOnly instead, so its Render pass is the whole bar and not just the
// last part of it.
constexpr std::array<PassType, 6> allPasses{PassType::ingest,   PassType::transcribe,   PassType::discover,
                                            PassType::evaluate, PassType::cloudEnhance, PassType::render};
constexpr std::array<PassType, 1> renderOnly{PassType::render};
// In seconds. A restyle hands this fixed limit to PipelineConfig in place of
// settings.maxClipDurationSeconds.
constexpr double restyleMaxClipDuration = 90;

// The look of a run; the output format and the gold palette come with RenderOptions::from.
RenderOptions renderOptionsFor(const ProcessingViewModel::RunSettings& s, double taglineFontScale) {
  RenderSettings look;
  look.captionStyle = s.captionStyle;
  look.taglineCardStyle = s.taglineCardStyle;
  look.watermarkText = s.watermarkText;
  look.coldOpenEnabled = s.coldOpenEnabled;
  look.captionsEnabled = s.captionsEnabled;
  look.captionFontScale = s.captionFontScale;
  // The scale is a separate parameter because the callers differ: restyle passes
  // settings.taglineFontScale, while startProcessing and resume pass 1.0.
  look.taglineCardFontScale = taglineFontScale;
  return RenderOptions::from(look);
}

// Zero and a failed read both come back as no value, and applyCandidateCount then leaves the shown
// count alone. Only a positive count replaces it: 7 rows give 7, 0 rows give nothing. It queries
// the store, so it is called from worker closures.
std::optional<std::int64_t> countCandidates(JobStore& jobStore, const VideoID& videoId) {
  try {
    const auto count = jobStore.candidateCount(videoId);
    if (count > 0) return count;
  } catch (...) {
    // The count keeps its value.
  }
  return std::nullopt;
}

std::string detailOf(const std::exception_ptr& error) { return platform::localizedDescription(error); }

}  // namespace

// The timer is only set up here; prepareRun and observeJob start it. The steady clock never goes
// backwards, so elapsed times don't jump when the system time is changed.
ProcessingViewModel::ProcessingViewModel(QObject* parent)
    : QObject(parent), clock_([] { return std::chrono::steady_clock::now(); }) {
  timer_.setInterval(100);
  // Qt's default coarse timer may be off by about 5% of the interval; the precise type aims at
  // millisecond accuracy, which keeps the steps of the bar even.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &ProcessingViewModel::tick);
}

ProcessingViewModel::~ProcessingViewModel() = default;

void ProcessingViewModel::componentComplete() {
  // QML has assigned the properties written on the element by now, so services given there win
  // over the registry. The same test is repeated in the callback because setServices may have been
  // called while the registry was still getting ready.
  if (services_.available()) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.available()) setServices(*handles);
  });
}

void ProcessingViewModel::setServices(const ServiceHandles& services) {
  // The work of a run captures its own copies of the handles, so a change here reaches the next
  // start, restyle, resume, pause or observeJob, not work already handed to a worker.
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
}

// Set the clock before a run starts: startDate_ is taken from the clock in use at that moment, and
// elapsed time compares later readings with it.
void ProcessingViewModel::setClock(Clock clock) { clock_ = std::move(clock); }

// ---- Starting a run --------------------------------------------------------------------------

void ProcessingViewModel::prepareRun(const LibraryVideo& video, ContentLanguage language, RunKind kind) {
  // Runs before any check that can refuse the run, because failWith has to come after it: called
  // the other way round, this line would turn failed back into running, and there would be no
  // start time for the end time to pair with.
  setStatus(JobStatus::running);
  setCloudErrorMessage(std::nullopt);
  setCandidateCount(0);
  setEstimatedCredits(std::nullopt);
  setClipProgress(std::nullopt);
  setLanguageRecovery(std::nullopt);
  currentVideo_ = video;
  currentLanguage_ = language;
  setDates(now(), std::nullopt);
  setFinishing(false);
  // A resumed run keeps the pass and the estimate the model already holds, so the bar doesn't drop
  // back to the start. Other kinds begin with no pass and a fresh estimate. Calibration, pass
  // timing and the run's start are set again for all three kinds below.
  if (kind != RunKind::resume) {
    setCurrentPass(std::nullopt);
    estimate_ = ProgressEstimate{};
  }
  if (kind == RunKind::restyle) {
    estimate_.calibrateSegments(video.id, video.durationSeconds, renderOnly);
  } else {
    estimate_.calibrateSegments(video.id, video.durationSeconds, allPasses);
  }
  estimate_.resetPassTiming();
  estimate_.markRunStart();
  // Publishes the reset estimate at once; otherwise the previous run's bar would stay up until the
  // first tick or event.
  syncBar();
  startTrickle();
  // Only the newest run is followed; the attached row is no longer watched.
  ++runGeneration_;
  // Cancelling alone isn't enough, since an event may already be queued for the GUI thread. Such
  // an event still carries the old generation and is dropped by the check in follow. The
  // observation is ended in the same way, with its own counter, so a row value can't overwrite the
  // new run's state.
  events_.cancel();
  drivingRun_ = false;
  runWork_.invalidate();
  ++observationGeneration_;
  observeWork_.invalidate();
  observation_.reset();
  observedJob_.reset();
}

std::optional<ProcessingOptions> ProcessingViewModel::admitRun(ContentLanguage language, bool languageConfirmed,
                                                               const RunSettings& settings) {
  // The configuration is checked before the services, so a refused configuration is the reason
  // shown even when the services are missing too. After an empty result the caller just returns:
  // failWith has already set the status, the text and the end time.
  std::optional<ProcessingOptions> options;
  try {
    options = ProcessingOptions{language, languageConfirmed,
                                PipelineConfig(static_cast<double>(settings.maxClipDurationSeconds), settings.clipCount)};
  } catch (...) {
    failWith(detailOf(std::current_exception()));
    return std::nullopt;
  }
  if (!services_.available()) {
    failWith("The library isn't available.");
    return std::nullopt;
  }
  return options;
}

void ProcessingViewModel::startProcessing(const LibraryVideo& video, const RunSettings& settings) {
  prepareRun(video, settings.language, RunKind::start);
  const auto options = admitRun(settings.language, settings.languageConfirmed, settings);
  if (!options) return;
  struct Started {
    std::optional<std::int64_t> count;
    platform::AsyncStream<PipelineProgress> stream;
  };
  // The first closure runs on a worker and captures copies only, never this; the second gets its
  // result on the GUI thread, where the model may be changed. Calling prepareRun or stop in
  // between invalidates the work, so an outdated result doesn't reach follow.
  runWork_.run(
      [database = services_.database, jobStore = services_.jobStore, orchestrator = services_.pipelineOrchestrator,
       video, options = *options, renderOptions = renderOptionsFor(settings, 1.0)] {
        Started started;
        try {
          database->write([&](platform::Database& db) {
            db.execute("UPDATE library_videos SET content_language = ? WHERE id = ?",
                       {std::string(toRaw(options.language)), video.id.uuidString()});
          });
        } catch (...) {
          // The run goes on with the language it was given.
        }
        // Counted before the orchestrator is called, so this is what the store held when the run
        // began. CandidateFound events replace the number as the run goes on.
        started.count = countCandidates(*jobStore, video.id);
        started.stream = orchestrator->process(video, options, renderOptions, nullptr);
        return started;
      },
      [this](Started started) {
        applyCandidateCount(started.count);
        follow(std::move(started.stream));
      });
}

void ProcessingViewModel::restyle(const LibraryVideo& video, const RunSettings& settings) {
  // The language stored with the video comes first, since the transcript being restyled belongs to
  // that video; the screen's choice fills in only when none is stored.
  const ContentLanguage language = video.contentLanguage.value_or(settings.language);
  prepareRun(video, language, RunKind::restyle);
  if (!services_.available()) {
    failWith("The library isn't available.");
    return;
  }
  enum class Outcome { started, noFinishedJob, noClips, notCleared };
  struct Restyled {
    Outcome outcome = Outcome::started;
    std::optional<std::int64_t> count;
    platform::AsyncStream<PipelineProgress> stream;
  };
  // This line runs on the GUI thread outside any try block, and PipelineConfig can refuse its
  // values by throwing. Raising the count to at least 1 keeps a count of 0 out of it; the worker
  // tests the unchanged clipCount and reports that case as noClips.
  const ProcessingOptions options{language, false, PipelineConfig(restyleMaxClipDuration, std::max<std::int64_t>(settings.clipCount, 1))};
  runWork_.run(
      [jobStore = services_.jobStore, store = services_.artifactStore, orchestrator = services_.pipelineOrchestrator,
       video, options, clipCount = settings.clipCount, renderOptions = renderOptionsFor(settings, settings.taglineFontScale)] {
        Restyled result;
        std::optional<PipelineJob> finished;
        try {
          // Takes the first finished job in the order the store returns them. A degraded job
          // counts as finished too. If the read throws, finished stays empty and the run ends as
          // noFinishedJob.
          for (const auto& job : jobStore->jobs(video.id)) {
            if (job.status == JobStatus::completed || job.status == JobStatus::degraded) {
              finished = job;
              break;
            }
          }
        } catch (...) {
        }
        if (!finished) {
          log().error("No completed job to restyle for video %s", video.id.uuidString());
          result.outcome = Outcome::noFinishedJob;
          return result;
        }
        if (clipCount <= 0) {
          result.outcome = Outcome::noClips;
          return result;
        }
        result.count = countCandidates(*jobStore, video.id);
        // Works on a copy of the finished job. With its list of completed clips emptied, the
        // orchestrator is handed a job that has no clip done yet.
        PipelineJob again = *finished;
        again.completedClipIds.clear();  // every clip is rendered again
        try {
          // Held from before the admission until the old clips are gone: the new run's Render
          // pass waits for it, and a render already going (a single-clip re-render) makes the
          // restyle wait for another try instead of pulling files from under it.
          const VideoRenderLock lock(*store, video.id, std::try_to_lock);
          // Thrown only to reach the outer catch below, which turns it into notCleared. At this
          // point resume hasn't been called and nothing has been removed, so the old clips and
          // edits are intact.
          if (!lock.owns()) throw platform::DescribedError("another render of the video is running");
          result.stream = orchestrator->resume(again, video, options, renderOptions);
          // A refused run has already ended; it must cost the user neither clips nor edits.
          if (result.stream.isFinished()) return result;
          // The two removals have separate try blocks because the run is already admitted: a
          // failure in one must neither skip the other nor report the restyle as failed. The lock
          // is released at the end of the enclosing block, after both.
          try {
            store->deleteRenderOutputs(video.id);
          } catch (...) {
            // The run renders every clip again over the old files.
            log().error("Failed to clear render outputs for restyle: %s", detailOf(std::current_exception()));
          }
          try {
            store->remove(ArtifactStore::FileName::clipEdits, video.id);
          } catch (...) {
            log().error("Failed to clear clip edits on restyle: %s", detailOf(std::current_exception()));
          }
        } catch (...) {
          log().error("Failed to clear render outputs for restyle: %s", detailOf(std::current_exception()));
          result.outcome = Outcome::notCleared;
        }
        return result;
      },
      [this](Restyled result) {
        // failWith must run on the GUI thread, so the worker returns an outcome and the text is
        // chosen here. The three refusals return before follow, leaving the model failed with no
        // stream attached.
        switch (result.outcome) {
          case Outcome::noFinishedJob: failWith("No finished analysis to restyle. Run Analyze first."); return;
          case Outcome::noClips: failWith("No rendered clips to restyle."); return;
          case Outcome::notCleared: failWith("Couldn't clear the old clips. Try again."); return;
          case Outcome::started: break;
        }
        applyCandidateCount(result.count);
        follow(std::move(result.stream));
      });
}

void ProcessingViewModel::resume(const LibraryVideo& video, const RunSettings& settings) {
  const ContentLanguage language = video.contentLanguage.value_or(settings.language);
  prepareRun(video, language, RunKind::resume);
  const auto options = admitRun(language, false, settings);
  if (!options) return;
  struct Resumed {
    bool found = false;
    std::optional<std::int64_t> count;
    platform::AsyncStream<PipelineProgress> stream;
  };
  runWork_.run(
      [jobStore = services_.jobStore, store = services_.artifactStore, orchestrator = services_.pipelineOrchestrator,
       video, options = *options, screenLook = renderOptionsFor(settings, 1.0)] {
        Resumed result;
        std::optional<PipelineJob> paused;
        // An exception from the store leaves paused empty, so it takes the same path as a video
        // without a paused job. Otherwise the first paused job in the store's order is resumed.
        try {
          for (const auto& job : jobStore->jobs(video.id)) {
            if (job.status == JobStatus::paused) {
              paused = job;
              break;
            }
          }
        } catch (...) {
        }
        if (!paused) {
          log().error("No paused job found for video %s", video.id.uuidString());
          return result;
        }
        result.found = true;
        result.count = countCandidates(*jobStore, video.id);
        // The look the run recorded when it reached its Render pass; the screen's otherwise.
        RenderOptions look = screenLook;
        // look is assigned only after the read has succeeded, so a missing or unreadable record
        // leaves it equal to screenLook.
        try {
          if (store->exists(ArtifactStore::FileName::renderSettings, video.id)) {
            look = RenderOptions::from(store->read<RenderSettings>(ArtifactStore::FileName::renderSettings, video.id));
          }
        } catch (...) {
          // An unreadable record: the screen's look.
        }
        result.stream = orchestrator->resume(*paused, video, options, look);
        return result;
      },
      [this](Resumed result) {
        if (!result.found) {
          failWith("No paused job found to resume");
          return;
        }
        applyCandidateCount(result.count);
        follow(std::move(result.stream));
      });
}

void ProcessingViewModel::follow(platform::AsyncStream<PipelineProgress> stream) {
  // Reached from a runWork_ completion on the GUI thread, so this is the generation of the run
  // that made the stream. Both callbacks compare it again when they run, and the QPointer covers a
  // model destroyed in the meantime.
  const std::uint64_t generation = runGeneration_;
  QPointer<ProcessingViewModel> guard(this);
  platform::Executor toGui = [guard](platform::Job job) { postToGuiThread(guard, std::move(job)); };
  drivingRun_ = true;
  events_ = stream.deliver(
      toGui,
      [guard, generation](PipelineProgress event) {
        if (guard && guard->runGeneration_ == generation) guard->handleProgress(event);
      },
      [guard, generation] {
        // The end of the stream changes only this flag. The final status comes from an event
        // before it, such as Completed, Failed or Paused. Once the flag is false, pause can treat
        // an attached pending row as having no run behind it.
        if (guard && guard->runGeneration_ == generation) guard->drivingRun_ = false;
      });
}

void ProcessingViewModel::applyCandidateCount(std::optional<std::int64_t> count) {
  if (count) setCandidateCount(*count);
}

// ---- Events of a run -------------------------------------------------------------------------

void ProcessingViewModel::handleProgress(const PipelineProgress& event) {
  // The branch is chosen at compile time for each event type, and a type without a branch changes
  // nothing. syncBar runs after every event, whichever branch was taken, so a branch only has to
  // update estimate_.
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, progress::PassStarted>) {
          setCurrentPass(e.pass);
          estimate_.passStarted(e.pass);
          setStatusDetail(e.description);
          setClipProgress(std::nullopt);
        } else if constexpr (std::is_same_v<E, progress::PassProgress>) {
          // Only the text is taken from this event. Movement of the bar within a pass comes from
          // tick.
          if (e.detail) setStatusDetail(*e.detail);
        } else if constexpr (std::is_same_v<E, progress::PassCompleted>) {
          // The event's own data isn't used: the pass closed is the one set by the latest
          // PassStarted.
          estimate_.passCompleted(currentPass_);
        } else if constexpr (std::is_same_v<E, progress::PassSkipped>) {
          log().info("Pass %s skipped: %s", std::string(toRaw(e.pass)), e.reason);
          estimate_.passSkipped(e.pass);
        } else if constexpr (std::is_same_v<E, progress::CandidateFound>) {
          setCandidateCount(e.count);
        } else if constexpr (std::is_same_v<E, progress::CreditEstimate>) {
          setEstimatedCredits(e.estCredits);
        } else if constexpr (std::is_same_v<E, progress::ClipProcessing>) {
          // clipIndex counts from 0. With index 2 of 5 the progress is {2, 5}, two clips done, and
          // the text reads "Building clip 3 of 5". When that clip's ClipRendered arrives, the
          // progress becomes {3, 5}, whether or not the render succeeded.
          setClipProgress(ClipCount{e.clipIndex, e.total});
          setStatusDetail("Building clip " + std::to_string(e.clipIndex + 1) + " of " + std::to_string(e.total));
        } else if constexpr (std::is_same_v<E, progress::ClipRendered>) {
          setClipProgress(ClipCount{e.clipIndex + 1, e.total});
          if (!e.success) log().error("Clip %ld render failed", static_cast<long>(e.clipIndex));
        } else if constexpr (std::is_same_v<E, progress::Completed>) {
          setStatus(JobStatus::completed);
          setStatusDetail(std::string("Processing complete"));
          setEndDate(now());
          finishDisplayProgress();
          // Posted last, so whoever receives the notification finds the status, end time and full
          // bar already in place.
          postCompletion();
        } else if constexpr (std::is_same_v<E, progress::CompletedDegraded>) {
          setStatus(JobStatus::degraded);
          setStatusDetail(std::to_string(e.succeeded) + " clips rendered, " + std::to_string(e.failed) + " failed");
          setEndDate(now());
          finishDisplayProgress();
          postCompletion();
        } else if constexpr (std::is_same_v<E, progress::Failed>) {
          setStatus(JobStatus::failed);
          setStatusDetail(e.description());
          setEndDate(now());
          stopTrickle();
          // Uses the language recorded by prepareRun or observeJob, because a no-speech error is
          // matched against the language of the run, not against one carried by the error.
          setLanguageRecovery(recoveryFor(e.error, currentLanguage_));
        } else if constexpr (std::is_same_v<E, progress::CloudError>) {
          setCloudErrorMessage(e.message);
        } else if constexpr (std::is_same_v<E, progress::Paused>) {
          setStatus(JobStatus::paused);
          setStatusDetail(std::string("Paused"));
        }
      },
      event);
  syncBar();
}

std::optional<ProcessingViewModel::LanguageRecovery> ProcessingViewModel::recoveryFor(
    const std::exception_ptr& error, std::optional<ContentLanguage> currentLanguage) {
  // Rethrowing a null exception_ptr is undefined, so it is ruled out first. Rethrowing is the way
  // to look at the type behind the pointer; errors other than PipelineError end in the empty catch
  // and give no offer.
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const PipelineError& e) {
    if (e.kind() == PipelineError::Kind::transcriptLanguageMismatch) {
      const ContentLanguage selected = e.selectedLanguage();
      const ContentLanguage fallback =
          selected == ContentLanguage::english ? ContentLanguage::chinese : ContentLanguage::english;
      return LanguageRecovery{selected, e.detectedLanguage().value_or(fallback)};
    }
    if (e.kind() == PipelineError::Kind::noSpeechDetected && currentLanguage) {
      if (*currentLanguage == ContentLanguage::english) return LanguageRecovery{ContentLanguage::english, ContentLanguage::chinese};
      return LanguageRecovery{*currentLanguage, ContentLanguage::english};
    }
  } catch (...) {
  }
  return std::nullopt;
}

void ProcessingViewModel::postCompletion() {
  if (!currentVideo_) return;
  AppNotificationCenter::defaultCenter().post(app_notification::pipelineCompleted, QVariant(),
                                              app_notification::videoIdUserInfo(currentVideo_->id));
}

void ProcessingViewModel::failWith(std::string detail) {
  setStatus(JobStatus::failed);
  setStatusDetail(std::move(detail));
  // Keeps startDate_ and adds the end, which freezes the elapsed time. The timer stops as well, so
  // the bar stays where it was.
  setEndDate(now());
  stopTrickle();
}

// ---- Pause, attach, stop ---------------------------------------------------------------------

void ProcessingViewModel::pause() {
  if (!currentVideo_) return;
  const VideoID videoId = currentVideo_->id;
  // The orchestrator is asked in every case, even when the row is then updated directly below. The
  // request runs on requests_, which neither stop nor a new run invalidates, so a pause once asked
  // for isn't dropped with the screen.
  if (services_.pipelineOrchestrator) {
    requests_.run([orchestrator = services_.pipelineOrchestrator, videoId] { orchestrator->pause(videoId); }, [] {});
  }
  if (!drivingRun_ && observedJob_ && status_ == JobStatus::pending && services_.jobStore) {
    // A pending row that no run of this screen drives: nothing is there to answer the request.
    auto recorded = std::make_shared<bool>(false);
    requests_.run(
        [jobStore = services_.jobStore, job = *observedJob_, recorded] {
          try {
            jobStore->updateJob(job, JobStatus::paused);
            *recorded = true;
          } catch (...) {
            log().error("Failed to pause job %s: %s", job.uuidString(), detailOf(std::current_exception()));
          }
        },
        [this, recorded, generation = observationGeneration_] {
          // The status changes only if the row was written, the same job is still observed and it
          // is still pending. A row value may have arrived during the write, for example one that
          // says running, and it must not be overwritten with paused.
          if (!*recorded || generation != observationGeneration_ || status_ != JobStatus::pending) return;
          setStatus(JobStatus::paused);
          setStatusDetail(std::string("Paused"));
        });
    return;
  }
  // This is a provisional state: it becomes paused when a Paused event or a row value says so.
  setStatus(JobStatus::pausing);
  setStatusDetail(std::string("Pausing at next checkpoint..."));
}

void ProcessingViewModel::observeJob(const PipelineJob& job, const LibraryVideo& video) {
  setStatus(job.status);
  setCurrentPass(job.currentPass);
  currentVideo_ = video;
  currentLanguage_ = video.contentLanguage;
  // The time shown for an attached job counts from the moment of attaching, not from when the job
  // began.
  setDates(now(), std::nullopt);
  setFinishing(false);
  estimate_.calibrateSegments(video.id, video.durationSeconds, allPasses);
  estimate_.resetPassTiming();
  estimate_.markRunStart();
  syncBar();
  startTrickle();

  // Moves on before anything new is scheduled, so values from a previously observed row no longer
  // match. Resetting observation_ ends that observation itself.
  const std::uint64_t generation = ++observationGeneration_;
  observeWork_.invalidate();
  observation_.reset();
  observedJob_ = job.id;
  if (!services_.available()) return;

  const Snapshot first{job.status, job.currentPass, static_cast<std::int64_t>(job.completedClipIds.size())};
  QPointer<ProcessingViewModel> guard(this);
  platform::Executor toGui = [guard](platform::Job j) { postToGuiThread(guard, std::move(j)); };
  // The observation is created on a worker but owned by the GUI thread. The shared holder carries
  // it across: the worker fills it, and the completion moves it into observation_. If the
  // generation has changed by then, it stays in the holder and goes away with the closures.
  auto holder = std::make_shared<std::unique_ptr<platform::DatabaseObservation>>();
  observeWork_.run([jobStore = services_.jobStore, videoId = video.id] { return countCandidates(*jobStore, videoId); },
                   [this, first, generation, guard, toGui, holder, database = services_.database,
                    jobId = job.id](std::optional<std::int64_t> count) {
                     // The count has to come first. The row holds no total, so applySnapshot takes
                     // it from candidateCount_ and shows no clip numbers during the Render pass
                     // while that is 0.
                     applyCandidateCount(count);
                     applySnapshot(first);
                     if (generation != observationGeneration_) return;  // the first snapshot ended it
                     observeWork_.run(
                         [database, jobId, guard, toGui, holder, generation] {
                           using Value = std::optional<Snapshot>;
                           try {
                             *holder = std::make_unique<platform::DatabaseObservation>(database->observe<Value>(
                                 [id = jobId.uuidString()](platform::Database& db) -> Value {
                                   try {
                                     const auto row = db.fetchOne(
                                         "SELECT status, current_pass, completed_clip_ids_json FROM pipeline_jobs "
                                         "WHERE id = ?",
                                         {id});
                                     // A deleted row, an unknown status or pass name, and a
                                     // decoding error all become an empty value. The receiver
                                     // skips empty values, so the screen keeps the last good state
                                     // and the observation goes on.
                                     if (!row) return std::nullopt;
                                     const auto status = fromRaw<JobStatus>(row->get<std::string>("status"));
                                     const auto pass = fromRaw<PassType>(row->get<std::string>("current_pass"));
                                     if (!status || !pass) return std::nullopt;
                                     const auto clips = JobStore::decodeCompletedClipIds(
                                         row->optional<std::string>("completed_clip_ids_json"));
                                     return Snapshot{*status, *pass, static_cast<std::int64_t>(clips.size())};
                                   } catch (const platform::RowDecodingError&) {
                                     return std::nullopt;
                                   }
                                 },
                                 [guard, generation](Value value) {
                                   if (value && guard && guard->observationGeneration_ == generation) guard->applySnapshot(*value);
                                 },
                                 [](std::exception_ptr error) {
                                   // Cancellation is how an observation normally ends, so it isn't
                                   // logged as a failure.
                                   if (!platform::isCancellation(error))
                                     log().error("Job observation failed: %s", detailOf(error));
                                 },
                                 toGui));
                           } catch (...) {
                             log().error("Job observation failed: %s", detailOf(std::current_exception()));
                           }
                         },
                         [this, holder, generation] {
                           if (generation == observationGeneration_) observation_ = std::move(*holder);
                         });
                   });
}

void ProcessingViewModel::applySnapshot(const Snapshot& snapshot) {
  setStatus(snapshot.status);
  // Pass timing restarts only when the pass really changes. A row update for another finished clip
  // in the same pass would otherwise restart it each time.
  if (!currentPass_ || *currentPass_ != snapshot.pass) {
    setCurrentPass(snapshot.pass);
    estimate_.resetPassTiming();
  }
  switch (snapshot.status) {
    case JobStatus::completed:
      setStatusDetail(std::string("Processing complete"));
      finishDisplayProgress();
      finishObservation();
      break;
    case JobStatus::degraded:
      setStatusDetail(std::string("Some clips rendered with issues"));
      finishDisplayProgress();
      finishObservation();
      break;
    case JobStatus::failed:
      setStatusDetail(std::string("Processing failed"));
      stopTrickle();
      setEndDate(now());
      // The same clean-up as finishObservation, but without its completion notification, since a
      // failed job has nothing to announce.
      ++observationGeneration_;
      observeWork_.invalidate();
      observation_.reset();
      observedJob_.reset();
      break;
    case JobStatus::pending:
    case JobStatus::running:
    case JobStatus::pausing:
    case JobStatus::paused:
      if (snapshot.pass == PassType::render && candidateCount_ >= 1) {
        // With 10 candidates and 4 clips done, the progress is {4, 10} and the text "Building clip
        // 5 of 10". With all 10 done, min(10, 11) keeps the text at 10 of 10 until the row reports
        // the end.
        setClipProgress(ClipCount{snapshot.completedClipCount, candidateCount_});
        setStatusDetail("Building clip " + std::to_string(std::min(candidateCount_, snapshot.completedClipCount + 1)) +
                        " of " + std::to_string(candidateCount_));
      }
      break;
  }
  syncBar();
}

void ProcessingViewModel::finishObservation() {
  setEndDate(now());
  // Moving the generation on first means that row values still queued are ignored, so one
  // observation posts its completion only once.
  ++observationGeneration_;
  observeWork_.invalidate();
  observation_.reset();
  observedJob_.reset();
  postCompletion();
}

void ProcessingViewModel::stop() {
  // Status, text and dates are left as they were; only the sources of change are cut off. The
  // counters also disarm callbacks already queued, which cancelling or resetting the source would
  // not reach.
  ++runGeneration_;
  runWork_.invalidate();
  events_.cancel();
  drivingRun_ = false;
  ++observationGeneration_;
  observeWork_.invalidate();
  observation_.reset();
  stopTrickle();
}

// ---- The bar ---------------------------------------------------------------------------------

void ProcessingViewModel::startTrickle() { timer_.start(); }

void ProcessingViewModel::stopTrickle() { timer_.stop(); }

void ProcessingViewModel::tick() {
  // ProgressEstimate has a clip type of its own, so the pair is copied over. The estimate also
  // learns whether the status is running; while pausing or paused the timer still fires, but it
  // gets false here.
  std::optional<ProgressEstimate::ClipProgress> clips;
  if (clipProgress_) clips = ProgressEstimate::ClipProgress{clipProgress_->current, clipProgress_->total};
  if (estimate_.tick(now(), status_ == JobStatus::running, currentPass_, clips)) syncBar();
}

void ProcessingViewModel::finishDisplayProgress() {
  // Must be set before syncBar, so that a view reacting to the bar's change already sees finishing
  // as true. It stays set until the next prepareRun or observeJob.
  setFinishing(true);
  estimate_.finish();
  syncBar();
  stopTrickle();
}

void ProcessingViewModel::syncBar() {
  // passProgress_ and overall_ are copies of what was last announced, so comparing doubles exactly
  // is right here: equal means that the estimate hasn't moved since the last signal.
  if (estimate_.passProgress() != passProgress_) {
    passProgress_ = estimate_.passProgress();
    Q_EMIT passProgressChanged();
  }
  if (estimate_.overall() != overall_) {
    overall_ = estimate_.overall();
    Q_EMIT overallDisplayProgressChanged();
  }
}

std::optional<double> ProcessingViewModel::elapsedTime(TimePoint at) const { return elapsedSeconds(at, startDate_, endDate_); }

std::optional<std::string> ProcessingViewModel::remainingTime(TimePoint at) const {
  if (!startDate_) return std::nullopt;
  return estimate_.remainingTime(at, status_ == JobStatus::running);
}

// -1 stands for no start, because 0 is a real value at the moment a run begins.
double ProcessingViewModel::elapsedSecondsNow() const { return elapsedTime(now()).value_or(-1); }

QString ProcessingViewModel::remainingTimeNow() const {
  return QString::fromStdString(remainingTime(now()).value_or(std::string()));
}

// ---- Properties ------------------------------------------------------------------------------

void ProcessingViewModel::setCurrentPass(std::optional<PassType> value) {
  // The setters here share one pattern: return on an equal value, store, then signal. Storing
  // first matters because a slot or binding may read the property back during the signal.
  if (value == currentPass_) return;
  currentPass_ = value;
  Q_EMIT currentPassChanged();
}

void ProcessingViewModel::setStatus(JobStatus value) {
  if (value == status_) return;
  status_ = value;
  Q_EMIT statusChanged();
}

void ProcessingViewModel::setStatusDetail(std::optional<std::string> value) {
  if (value == statusDetail_) return;
  statusDetail_ = std::move(value);
  Q_EMIT statusDetailChanged();
}

void ProcessingViewModel::setCloudErrorMessage(std::optional<std::string> value) {
  if (value == cloudErrorMessage_) return;
  cloudErrorMessage_ = std::move(value);
  Q_EMIT cloudErrorMessageChanged();
}

void ProcessingViewModel::setCandidateCount(std::int64_t value) {
  if (value == candidateCount_) return;
  candidateCount_ = value;
  Q_EMIT candidateCountChanged();
}

void ProcessingViewModel::setEstimatedCredits(std::optional<std::int64_t> value) {
  if (value == estimatedCredits_) return;
  estimatedCredits_ = value;
  Q_EMIT estimatedCreditsChanged();
}

void ProcessingViewModel::setClipProgress(std::optional<ClipCount> value) {
  if (value == clipProgress_) return;
  clipProgress_ = value;
  Q_EMIT clipProgressChanged();
}

void ProcessingViewModel::setLanguageRecovery(const std::optional<LanguageRecovery>& value) {
  if (value == languageRecovery_) return;
  languageRecovery_ = value;
  Q_EMIT languageRecoveryChanged();
}

void ProcessingViewModel::setFinishing(bool value) {
  if (value == finishing_) return;
  finishing_ = value;
  Q_EMIT finishingChanged();
}

void ProcessingViewModel::setDates(std::optional<TimePoint> start, std::optional<TimePoint> end) {
  // One signal serves both dates, since started and ended share it. Both members are stored before
  // it is sent, so a listener never sees a new start together with the old end.
  if (start == startDate_ && end == endDate_) return;
  startDate_ = start;
  endDate_ = end;
  Q_EMIT processingDatesChanged();
}

QString ProcessingViewModel::currentPassText() const {
  return currentPass_ ? rawName(*currentPass_) : QString();
}
QString ProcessingViewModel::statusText() const { return rawName(status_); }
QString ProcessingViewModel::statusDetailText() const { return QString::fromStdString(statusDetail_.value_or("")); }
QString ProcessingViewModel::cloudErrorText() const { return QString::fromStdString(cloudErrorMessage_.value_or("")); }
QVariant ProcessingViewModel::estimatedCreditsValue() const {
  // The explicit qint64 matters on platforms where std::int64_t is long but qint64 is long long:
  // the value is stored as the type the property promises. An empty QVariant stands for no
  // estimate, which keeps it apart from an estimate of 0.
  return estimatedCredits_ ? QVariant::fromValue<qint64>(*estimatedCredits_) : QVariant();
}
QVariant ProcessingViewModel::clipProgressValue() const {
  if (!clipProgress_) return {};
  // The keys are what QML reads: {3, 10} arrives as an object with current 3 and total 10.
  // Renaming a key here breaks the views without a compile error.
  return QVariantMap{{QStringLiteral("current"), QVariant::fromValue<qint64>(clipProgress_->current)},
                     {QStringLiteral("total"), QVariant::fromValue<qint64>(clipProgress_->total)}};
}
QVariant ProcessingViewModel::languageRecoveryValue() const {
  if (!languageRecovery_) return {};
  return QVariantMap{{QStringLiteral("selected"), rawName(languageRecovery_->selected)},
                     {QStringLiteral("suggested"), rawName(languageRecovery_->suggested)}};
}

}  // namespace kelvara
