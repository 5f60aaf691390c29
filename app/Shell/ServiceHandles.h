#pragma once
// The core services a screen's view model needs, as one copyable value. The application puts the
// container's into the engine's AppServices, where a view model QML declares takes them in C++
// (componentComplete); tests hand them to the model's setter. Every handle is shared, never owned
// by the screen, and stays valid for the life of the application.
//
// A default-made value holds no service (a view model given it behaves as "library not
// available"); tests fill it with services over a scratch data folder. The orchestrator is held
// through the interface its callers drive, so a test may hand in a fake where a real run cannot
// be brought to the state it needs.

#include <QMetaType>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/PipelineOrchestrating.h"
#include "PipelineKit/RenderProviding.h"
#include "PipelineKit/Storage/ArtifactStore.h"
#include "PipelineKit/Storage/JobStore.h"
#include "Platform/Database/DatabaseQueue.h"

namespace kelvara {

struct ServiceHandles {
  Q_GADGET
  QML_VALUE_TYPE(serviceHandles)
  Q_PROPERTY(bool available READ available CONSTANT)

 public:
  std::shared_ptr<platform::DatabaseQueue> database;
  std::shared_ptr<JobStore> jobStore;
  std::shared_ptr<PipelineOrchestrating> pipelineOrchestrator;
  std::shared_ptr<const ArtifactStore> artifactStore;
  /// The render engine, for single-clip re-renders.
  std::shared_ptr<RenderProviding> renderer;
  /// The language-model client the re-render hands to the caption service; may be null.
  std::shared_ptr<LLMServiceProviding> llmService;

  bool available() const { return database && jobStore && pipelineOrchestrator && artifactStore; }
  bool operator==(const ServiceHandles&) const = default;
};

}  // namespace kelvara
