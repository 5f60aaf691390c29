/*
 * Pins down how the pipeline job and its enums are stored as JSON. The raw texts of the enum cases
 * are fixed in order and spelling, since they are what a stored job holds. Sample jobs are
 * written, parsed and compared again, with and without their optional fields; their ids are
 * random, so the checks compare against the job itself. A table of small edits to one valid object
 * then shows which inputs the decoder takes and which it refuses.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "SharedModels/Clips/CandidateStage.h"
#include "SharedModels/Clips/FramingIssue.h"
#include "SharedModels/Library/PipelineJob.h"
#include "SharedModels/tests/DecodingTable.h"

namespace kelvara {
namespace {

using platform::Json;
using platform::JsonError;
namespace json = platform::json;

// Walks allCases in order and turns each case into its raw text, so one vector comparison catches
// a renamed, added, removed or reordered case.
template <class E>
std::vector<std::string> rawCases() {
  std::vector<std::string> out;
  for (E e : allCases<E>()) out.emplace_back(toRaw(e));
  return out;
}

TEST(JobEnums, CasesInDeclarationOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(rawCases<PassType>(), (V{"ingest", "transcribe", "discover", "evaluate", "cloudEnhance", "render"}));
  EXPECT_EQ(rawCases<JobStatus>(), (V{"pending", "running", "pausing", "paused", "completed", "failed", "degraded"}));
  EXPECT_EQ(rawCases<CandidateSource>(), (V{"localBasic", "llmEnhanced", "userEdited"}));
  EXPECT_EQ(rawCases<CandidateStage>(), (V{"discovered", "evaluated", "enhanced", "rendered", "degraded"}));
  EXPECT_EQ(rawCases<FramingIssue>(), (V{"onScreenText", "multiPerson", "letterboxed", "lowQuality"}));
}

// Lookup goes by exact text: wrong capitals, a stray space at either end, a missing last letter
// and the empty string all give no value. The JSON reader throws instead, both for an unknown text
// and for a number.
TEST(JobEnums, RawValuesMatchExactly) {
  for (const char* text : {"Ingest", "INGEST", "cloud_enhance", "cloudenhance", "cloudEnhanc", "", " render"})
    EXPECT_FALSE(fromRaw<PassType>(text)) << text;
  for (const char* text : {"Running", "run", "running ", "paused_"}) EXPECT_FALSE(fromRaw<JobStatus>(text)) << text;
  for (const char* text : {"Letterboxed", "", "low_quality"}) EXPECT_FALSE(fromRaw<FramingIssue>(text)) << text;
  EXPECT_EQ(fromRaw<PassType>("cloudEnhance"), PassType::cloudEnhance);
  EXPECT_EQ(fromRaw<FramingIssue>("letterboxed"), FramingIssue::letterboxed);
  EXPECT_THROW(json::as<CandidateStage>(Json("Rendered")), JsonError);
  EXPECT_THROW(json::as<CandidateStage>(Json(3)), JsonError);
}

// Going through allCases makes a newly added status show up here if isUnfinished accepts it;
// completed, failed and degraded count as finished.
TEST(JobEnums, UnfinishedStatuses) {
  std::vector<JobStatus> unfinished;
  for (JobStatus s : allCases<JobStatus>())
    if (isUnfinished(s)) unfinished.push_back(s);
  EXPECT_EQ(unfinished, (std::vector{JobStatus::pending, JobStatus::running, JobStatus::pausing, JobStatus::paused}));
}

TEST(FramingIssue, WarningTextsUseEmDash) {
  // The dash is spelled as its three UTF-8 bytes. The space after \x94 matters: a hex escape takes
  // in every hex digit that follows, so a letter such as b directly after it would be swallowed.
  EXPECT_EQ(warningText(FramingIssue::onScreenText), "Weak framing \xE2\x80\x94 on-screen text/slide");
  EXPECT_EQ(warningText(FramingIssue::multiPerson), "Weak framing \xE2\x80\x94 multi-person view");
  EXPECT_EQ(warningText(FramingIssue::letterboxed), "Weak framing \xE2\x80\x94 black bars");
  EXPECT_EQ(warningText(FramingIssue::lowQuality), "Weak framing \xE2\x80\x94 no clear subject");
}

PipelineJob sampleJob() {
  return PipelineJob{JobID::random(), VideoID::random(), PassType::evaluate, JobStatus::paused, {ClipID::random(), ClipID::random()}, std::nullopt,
                     std::nullopt};
}

TEST(PipelineJob, AbsentOptionalsAreLeftOutAndRoundTrip) {
  const PipelineJob job = sampleJob();
  const Json j = job.toJson();
  EXPECT_FALSE(j.contains("bookmarkData"));
  EXPECT_FALSE(j.contains("sourceIdentity"));
  // The five keys are id, videoId, currentPass, status and completedClipIds; the count catches any
  // extra one.
  EXPECT_EQ(j.size(), 5u);
  EXPECT_EQ(j["currentPass"], "evaluate");
  EXPECT_EQ(j["completedClipIds"][1], job.completedClipIds[1].uuidString());
  EXPECT_EQ(PipelineJob::fromJson(json::parse(json::write(j))), job);
}

TEST(PipelineJob, FullRoundTrip) {
  PipelineJob job = sampleJob();
  job.bookmarkData = std::vector<std::uint8_t>{0, 1, 2, 0xFF, 0x80};
  job.sourceIdentity = SourceMediaIdentity{"talk.mov", 123, Date::fromTimeIntervalSinceReferenceDate(-5.25), std::nullopt,
                                           61.5, "avc1"};
  const Json j = job.toJson();
  // Bytes 00 01 02 give AAEC, and the two left over, FF 80, give /4A plus one = of padding.
  EXPECT_EQ(j["bookmarkData"], "AAEC/4A=");
  EXPECT_EQ(j["sourceIdentity"]["creationDate"], -5.25);
  EXPECT_EQ(PipelineJob::fromJson(json::parse(json::write(j))), job);
  EXPECT_EQ(std::hash<PipelineJob>{}(PipelineJob::fromJson(j)), std::hash<PipelineJob>{}(job));
}

TEST(PipelineJob, DecodingTable) {
  const std::string id = "11111111-2222-4333-8444-555555555555";
  const Json base = {{"id", id}, {"videoId", id}, {"currentPass", "ingest"}, {"status", "pending"},
                     {"completedClipIds", Json::array()}};
  // Each row edits the valid base object, and its bool says whether the result must still decode.
  // Null counts as absent for the two optionals but is refused for completedClipIds, which must be
  // present even when empty.
  testing::expectDecoding<PipelineJob>(base, {
      {"base with empty clip list", [](Json&) {}, true},
      {"null optionals", [](Json& j) { j["bookmarkData"] = nullptr; j["sourceIdentity"] = nullptr; }, true},
      {"lower-case ids", [&](Json& j) { j["id"] = "abcdefab-2222-4333-8444-555555555555"; }, true},
      {"missing completedClipIds", [](Json& j) { j.erase("completedClipIds"); }, false},
      {"null completedClipIds", [](Json& j) { j["completedClipIds"] = nullptr; }, false},
      {"missing id", [](Json& j) { j.erase("id"); }, false},
      {"id as object", [&](Json& j) { j["id"] = Json{{"rawValue", id}}; }, false},
      {"unknown pass", [](Json& j) { j["currentPass"] = "Ingest"; }, false},
      {"unknown status", [](Json& j) { j["status"] = "done"; }, false},
      {"bad clip id", [](Json& j) { j["completedClipIds"] = Json::array({"x"}); }, false},
      {"bookmark not Base64", [](Json& j) { j["bookmarkData"] = "***"; }, false},
      {"bookmark unpadded", [](Json& j) { j["bookmarkData"] = "AAEC/4A"; }, false},
      {"bookmark as array", [](Json& j) { j["bookmarkData"] = Json::array({1, 2}); }, false},
      {"sourceIdentity without fileSize",
       [](Json& j) { j["sourceIdentity"] = Json{{"originalPathDisplayName", "a"}, {"durationSeconds", 1}}; }, false},
      {"not an object", [](Json& j) { j = Json::array(); }, false},
  });
}

}  // namespace
}  // namespace kelvara
