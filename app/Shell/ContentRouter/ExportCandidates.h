#pragma once
// The clips the export screen opens with: the video's rendered candidates (the job store's
// renderedCandidates(): best quality score first, then earliest start) whose render file is on
// disk, limited to the given clip ids when the list is not empty. Texts in the list that are not
// UUIDs match nothing (so a list of only such texts selects no clip).
//
// Blocking (one read of the store, then a file check per row): call it on a worker. Throws what
// the store's read throws.

#include <QMetaType>

#include <string>
#include <vector>

#include "PipelineKit/Storage/JobStore.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

std::vector<Candidate> loadExportCandidates(JobStore& jobStore, const VideoID& videoId,
                                            const std::vector<std::string>& clipIds);

/// Those clips as QML hands them from the router to the export screen (an opaque value).
struct ExportCandidateList {
  std::vector<Candidate> clips;
  bool operator==(const ExportCandidateList&) const = default;
};

}  // namespace kelvara

Q_DECLARE_METATYPE(kelvara::ExportCandidateList)
