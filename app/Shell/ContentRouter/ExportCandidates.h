#pragma once
// The clips the export screen opens with: the video's candidates that have a render file on
// disk, best quality score first and, for equal scores, earliest start first; limited to the
// given clip ids when the list is not empty. Texts in the list that are not UUIDs match nothing
// (so a list of only such texts selects no clip). Every value reaches SQLite as a bound
// parameter; the id list travels as one JSON parameter.
//
// Blocking (one read of the queue, then a file check per row): call it on a worker. Throws what
// the database read throws. Rows that do not convert to a Candidate are dropped.

#include <string>
#include <vector>

#include "Platform/Database/DatabaseQueue.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Identifiers.h"

namespace kelvara {

std::vector<Candidate> loadExportCandidates(platform::DatabaseQueue& database, const VideoID& videoId,
                                            const std::vector<std::string>& clipIds);

}  // namespace kelvara
