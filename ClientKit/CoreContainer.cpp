#include "ClientKit/CoreContainer.h"

#include "ClientKit/internal/BoundedWait.h"
#include "MLEngine/Cloud/CloudConfiguration.h"
#include "MLEngine/Speech/ASRError.h"
#include "PipelineKit/Orchestration/LaunchRecovery.h"
#include "PipelineKit/Passes/MemoryTier.h"
#include "Platform/Errors/Errors.h"
#include "RenderEngine/Adapter/RenderEngineAdapter.h"
#include "SharedModels/Database/DatabaseManager.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

namespace detail {
platform::TaskReaper& abandonedTasks() {
  static auto* reaper = new platform::TaskReaper();  // never destroyed: exit must not wait
  return *reaper;
}
}  // namespace detail

struct CoreContainer::Preinstall {
  platform::Task<void> task;
};

namespace {

bool recognizerUnavailable(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ASRError& e) {
    return e.kind() == ASRError::Kind::recognizerUnavailable;
  } catch (...) {
    return false;
  }
}

void preinstallSpeechModels(const SpeechTranscriberASR& transcriber) {
  for (const ContentLanguage language : {ContentLanguage::english, ContentLanguage::chinese}) {
    platform::checkCancellation();
    try {
      platform::translatingCancellation([&] { transcriber.ensureModelInstalled(language); });
    } catch (const platform::CancellationError&) {
      return;
    } catch (...) {
      if (recognizerUnavailable(std::current_exception())) {
        // No model for the language on this machine, and none can be installed: nothing failed.
        CoreContainer::log().info("No speech model for %{public}s on this machine; not preinstalled",
                                  std::string(toRaw(language)));
        continue;
      }
      CoreContainer::log().error("Speech model preinstall failed for %{public}s: %{public}s", std::string(toRaw(language)),
                                 platform::localizedDescription(std::current_exception()));
    }
  }
}

}  // namespace

const platform::Logger& CoreContainer::log() {
  static const platform::Logger logger = KelvaraLog::makeLogger("AppContainer");
  return logger;
}

std::vector<PipelineJob> CoreContainer::recoverInterruptedJobs(JobStore& jobStore, const ArtifactStore& artifactStore) {
  return recoverInterruptedJobsAtLaunch(jobStore, artifactStore, log());
}

CoreContainer::CoreContainer(Options options) : shutdownLimit_(options.shutdownLimit) {
  database_ = DatabaseManager::openDatabase();
  jobStore_ = std::make_shared<JobStore>(database_);
  // Before anything can read a job: a run left "running" by a crash would otherwise block its
  // video for good.
  artifactStore_ = std::make_shared<const ArtifactStore>();
  if (options.recoverInterruptedJobs) recoverInterruptedJobs(*jobStore_, *artifactStore_);

  videoEngine_ = std::make_shared<const VideoEngine>();
  deviceRegistration_ = options.deviceRegistration ? std::move(options.deviceRegistration)
                                                   : std::make_shared<DeviceRegistration>();
  cloudServiceBaseURL_ = cloud::serviceBaseURL();
  llmService_ = std::make_shared<LLMServiceClient>(cloudServiceBaseURL_, deviceRegistration_);
  accountService_ = std::make_shared<AccountServiceClient>(cloudServiceBaseURL_, deviceRegistration_);

  SpeechTranscriberASR transcriber =
      options.speechTranscriber ? std::move(*options.speechTranscriber) : SpeechTranscriberASR();
  mlEngine_ = std::make_shared<const MLEngineFacade>(VisionAnalyzerService{videoEngine_}, llmService_,
                                                     ASRRouter(transcriber));
  renderer_ = std::make_shared<RenderEngineAdapter>();
  pipelineOrchestrator_ =
      std::make_shared<PipelineOrchestrator>(jobStore_, *artifactStore_, videoEngine_, mlEngine_, renderer_);
  batchOrchestrator_ = std::make_shared<BatchOrchestrator>(pipelineOrchestrator_);

  if (options.preinstallSpeechModels) {
    preinstall_ = std::make_shared<Preinstall>();
    preinstall_->task = platform::spawnDetached([transcriber] { preinstallSpeechModels(transcriber); });
  }

  if (options.checkStoredSession) {
    auto registration = deviceRegistration_;
    hasStoredSession_ = detail::valueWithin(
                            [registration] { return DeviceRegistration::hasStoredSession(registration->sessionStore()); },
                            options.sessionCheckLimit)
                            .value_or(false);
    options.accountSession.signedIn = hasStoredSession_;
  }
  accountSession_ = std::make_shared<AccountSession>(accountService_, deviceRegistration_, std::move(options.accountSession));
}

CoreContainer::~CoreContainer() {
  // First: its tasks use the clients and the keyring, and nothing may hear from it any more.
  accountSession_.reset();
  if (preinstall_ && preinstall_->task.valid()) {
    preinstall_->task.cancel();
    detail::finishWithin(preinstall_->task, shutdownLimit_);
  }
  // A run still going at quit is cancelled by the orchestrator's teardown, which then waits for
  // its task; a pass inside a long call (an encode, a request) can hold that for a while, so the
  // teardown runs on a task of its own and quitting waits for it only so long. The job stays
  // "running" and is recovered at the next launch. The batch queue stops before the
  // orchestrator it feeds.
  auto teardown = platform::spawnDetached(
      [batch = std::move(batchOrchestrator_), pipeline = std::move(pipelineOrchestrator_)]() mutable {
        batch.reset();
        pipeline.reset();
      });
  detail::finishWithin(teardown, shutdownLimit_);
}

void CoreContainer::waitForSpeechModelPreinstall() const {
  if (preinstall_) preinstall_->task.wait();
}

AnalysisServices CoreContainer::analysisServices() const {
  return AnalysisServices{database_, *artifactStore_, videoEngine_, mlEngine_, memory_tier::current(), TranscribePass{}};
}

FinishingServices CoreContainer::finishingServices() const {
  return FinishingServices{database_, *artifactStore_, llmService_};
}

}  // namespace kelvara
