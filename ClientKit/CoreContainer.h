#pragma once
// The one place that builds the application's long-lived services, without any user interface:
// the application's container wraps one, and kelvara-tool and the whole-pipeline tests drive the
// same graph through it.
//
// Construction, in this order: the library database (opened and migrated; a failure is thrown
// and nothing else is built), launch recovery on it (when asked: every "running", "pausing" and
// stranded "pending" job becomes "paused"), the job store, the video engine with one face
// detector, the device registration, the cloud base URL (resolved once), the language-model
// client and the account client sharing that URL and that registration, the ML engine facade
// holding that same client, the renderer, the artifact store (default folder), the pipeline
// orchestrator (always with the renderer), the batch orchestrator, the speech-model
// pre-installation (when asked: English, then Chinese, on a worker of its own), the stored
// session check (when asked; bounded by Options::sessionCheckLimit) and the account session
// over the account client and the registration, starting from what that check found.
//
// Data folder and cloud: everything lives under the XDG data folder ($XDG_DATA_HOME/Kelvara) and
// talks to cloud::serviceBaseURL() (KELVARA_CLOUD_BASE_URL), so a test points both at scratch
// places through the environment before it builds a container.
//
// Log: category "AppContainer": the jobs recovered (only when some were), a failed recovery
// (start-up goes on with the rows unchanged), a failed speech-model pre-installation (per
// language).
//
// Threads: build it on any thread and destroy it on any one thread; the accessors may be used
// from any thread, and the services are thread-safe themselves. The constructor blocks on the
// database (and at most sessionCheckLimit on the keyring), so an interactive program builds it
// off its GUI thread (the application does, behind its first frame). The destructor ends the
// account session first, then cancels the pre-installation and waits for it at most
// Options::shutdownLimit; a worker that does not end by then is left to end on its own (it holds
// only what it shares with nobody), so quitting never waits forever.

#include <chrono>
#include <memory>
#include <optional>

#include "ClientKit/AccountSession.h"
#include "MLEngine/Account/AccountServiceClient.h"
#include "MLEngine/Cloud/DeviceRegistration.h"
#include "MLEngine/Cloud/LLMServiceClient.h"
#include "MLEngine/MLEngineFacade.h"
#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "PipelineKit/Analysis/AnalyzeVideo.h"
#include "PipelineKit/Analysis/FinishVideo.h"
#include "PipelineKit/Orchestration/BatchOrchestrator.h"
#include "PipelineKit/Orchestration/PipelineOrchestrator.h"
#include "PipelineKit/RenderProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Database/DatabaseQueue.h"
#include "Platform/Log/Log.h"
#include "VideoEngine/VideoEngine.h"

namespace kelvara {

class CoreContainer {
 public:
  struct Options {
    /// Repair the jobs a previous process left behind. Only the one running copy of the
    /// application may: it cannot tell another process's run from a stranded one, so the
    /// command-line tool leaves it off.
    bool recoverInterruptedJobs = true;
    /// Make sure the English and Chinese speech models are installed, off the caller's thread.
    bool preinstallSpeechModels = true;
    /// Ask the keyring once whether a session is stored (moving a legacy token on the way).
    bool checkStoredSession = true;
    /// None: the application's registration (default device file and keyring locations).
    std::shared_ptr<DeviceRegistration> deviceRegistration;
    /// None: the system's recogniser. Used by the ML engine and the pre-installation.
    std::optional<SpeechTranscriberASR> speechTranscriber;
    /// A keyring that has not answered by then reads as "no stored session".
    std::chrono::milliseconds sessionCheckLimit{3000};
    /// How long the destructor waits for the pre-installation after cancelling it, and for a
    /// run still going to end after cancelling it.
    std::chrono::milliseconds shutdownLimit{2000};
    /// The account session's options; its starting flag is the stored-session check's result
    /// when that check is asked for.
    AccountSession::Options accountSession;
  };

  /// Builds the graph. Throws what DatabaseManager::openDatabase() throws when the database
  /// cannot be opened or migrated (the application reports it and stops).
  explicit CoreContainer(Options options);
  CoreContainer() : CoreContainer(Options{}) {}
  ~CoreContainer();
  CoreContainer(const CoreContainer&) = delete;
  CoreContainer& operator=(const CoreContainer&) = delete;

  const std::shared_ptr<platform::DatabaseQueue>& database() const { return database_; }
  const std::shared_ptr<JobStore>& jobStore() const { return jobStore_; }
  const std::shared_ptr<const VideoEngine>& videoEngine() const { return videoEngine_; }
  const std::shared_ptr<DeviceRegistration>& deviceRegistration() const { return deviceRegistration_; }
  /// The base URL both cloud clients were built with.
  const std::string& cloudServiceBaseURL() const { return cloudServiceBaseURL_; }
  /// The language-model client: the one the ML engine holds as its llmService().
  const std::shared_ptr<LLMServiceClient>& llmService() const { return llmService_; }
  const std::shared_ptr<AccountServiceClient>& accountService() const { return accountService_; }
  /// The one account session, over accountService() and deviceRegistration().
  const std::shared_ptr<AccountSession>& accountSession() const { return accountSession_; }
  const std::shared_ptr<const MLEngineFacade>& mlEngine() const { return mlEngine_; }
  const std::shared_ptr<RenderProviding>& renderer() const { return renderer_; }
  const std::shared_ptr<const ArtifactStore>& artifactStore() const { return artifactStore_; }
  const std::shared_ptr<PipelineOrchestrator>& pipelineOrchestrator() const { return pipelineOrchestrator_; }
  const std::shared_ptr<BatchOrchestrator>& batchOrchestrator() const { return batchOrchestrator_; }

  /// What the launch check found (false when it was not asked for or the keyring did not answer).
  bool hasStoredSession() const { return hasStoredSession_; }

  /// The analysis core's view of this graph (same database, store, engines and client).
  AnalysisServices analysisServices() const;
  /// The finishing core's view of this graph.
  FinishingServices finishingServices() const;

  /// Waits until the speech-model pre-installation has ended (tests); returns at once when none
  /// was started.
  void waitForSpeechModelPreinstall() const;

  /// The container's logger ("AppContainer").
  static const platform::Logger& log();

  /// The launch recovery on its own, as the constructor runs it: the jobs turned paused (those a
  /// live process runs, by the run locks of `artifactStore`, are left). Never throws (a failure
  /// is logged and gives an empty list).
  static std::vector<PipelineJob> recoverInterruptedJobs(JobStore& jobStore, const ArtifactStore& artifactStore);

 private:
  struct Preinstall;

  std::shared_ptr<platform::DatabaseQueue> database_;
  std::shared_ptr<JobStore> jobStore_;
  std::shared_ptr<const VideoEngine> videoEngine_;
  std::shared_ptr<DeviceRegistration> deviceRegistration_;
  std::string cloudServiceBaseURL_;
  std::shared_ptr<LLMServiceClient> llmService_;
  std::shared_ptr<AccountServiceClient> accountService_;
  std::shared_ptr<AccountSession> accountSession_;
  std::shared_ptr<const MLEngineFacade> mlEngine_;
  std::shared_ptr<RenderProviding> renderer_;
  std::shared_ptr<const ArtifactStore> artifactStore_;
  std::shared_ptr<PipelineOrchestrator> pipelineOrchestrator_;
  std::shared_ptr<BatchOrchestrator> batchOrchestrator_;
  bool hasStoredSession_ = false;
  std::shared_ptr<Preinstall> preinstall_;
  std::chrono::milliseconds shutdownLimit_;
};

}  // namespace kelvara
