// The cloud enhance pass through the real language-model client against the stand-in over HTTP:
// hooks and cold opens from the clips' caption lines, two clips per request with two in flight,
// the one retry of infra-transient trouble, degraded clips instead of a failed pass, and no
// checkpoint written for a cancelled run.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "PipelineKit/Passes/CloudEnhancePass.h"
#include "PipelineKit/Passes/DiscoverPass.h"
#include "PipelineKit/Passes/TranscribePass.h"
#include "PipelineKit/tests/EnhancementTestSupport.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "tests/support/JsonKeys.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using FileName = ArtifactStore::FileName;
using Output = CloudEnhancePass::Output;
using Record = CloudEnhancePass::EnhancedCandidateOutput;

using test::keysOf;

// Every message the pass reports, from whichever thread.
struct Messages {
  // Two hook requests can be in flight at once, so messages may arrive from different threads. The
  // handler keeps a pointer to this object, which therefore has to outlive the pass.
  std::mutex mutex;
  std::vector<std::string> list;
  CloudEnhancePass::CloudErrorHandler handler() {
    return [this](const std::string& m) {
      std::lock_guard lock(mutex);
      list.push_back(m);
    };
  }
  std::size_t countStartingWith(const std::string& prefix) {
    std::lock_guard lock(mutex);
    // rfind with position 0 can match only at the very start, which makes it a prefix test that
    // does not search the whole message.
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; }));
  }
};

// The usual path is analysed(), which writes the two input documents and returns Evaluate's
// candidates, and then run(), which hands those to the pass. Store, video and run id are shared by
// both steps, so a test that replaces the video has to call analysed() again.
class CloudEnhancePassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    cloud = std::make_unique<testing::CloudSession>();
    client = testing::fastClient(*cloud);
    // The expected times in the tests fit half a second per word: the first stretch has 11 words
    // and ends at 5.5, and the last has 8 words, starts at 40 and ends at 44. Changing a sentence
    // shifts those numbers.
    transcript = {testing::spoken(0, "we should talk about the weather today because it keeps changing"),
                  testing::spoken(10, "rivers and lakes hold most of the fresh water we drink"),
                  testing::spoken(20, "the mountain trail climbs for six miles before the top"),
                  testing::spoken(30, "every morning the baker opens at five sharp"),
                  testing::spoken(40, "music helps people focus when they study late")};
  }

  // Discover's and Transcribe's documents for clips over the five spoken stretches, and Evaluate's
  // candidates for them in the given order with the given scores.
  std::vector<EvaluatePass::EvaluatedCandidate> analysed(const std::vector<std::pair<int, std::int64_t>>& stretchAndScore,
                                                         ContentLanguage hookLanguage = ContentLanguage::english) {
    DiscoverPass::Output discovered;
    discovered.videoId = video.id.uuidString();
    // The two documents can carry different languages: this one follows the argument, while the
    // transcript below is always English. That lets a test see which document a request took its
    // language from.
    discovered.language = hookLanguage;
    std::vector<EvaluatePass::EvaluatedCandidate> evaluated;
    for (const auto& [stretch, score] : stretchAndScore) {
      const auto& s = transcript[static_cast<std::size_t>(stretch)];
      DiscoverPass::DiscoveredCandidate d;
      d.clipId = ClipID::random().uuidString();
      d.startSeconds = s.startTime;
      // The clip runs half a second past its speech, so the first stretch, spoken from 0 to 5.5,
      // becomes a clip from 0 to 6.
      d.endSeconds = s.endTime + 0.5;
      d.transcriptSlice = s.text;
      d.qualityScore = score;
      discovered.candidates.push_back(d);
      EvaluatePass::EvaluatedCandidate e;
      // Both records carry the same id, which ties Evaluate's candidate to Discover's.
      e.clipId = d.clipId;
      e.startSeconds = d.startSeconds;
      e.endSeconds = d.endSeconds;
      e.qualityScore = score;
      // A fixed risk and defect give the tests something to recognise when they check that
      // Evaluate's findings reach the output unchanged.
      e.integrityRisk = IntegrityRisk::medium;
      e.defects = {"dangling_reference"};
      evaluated.push_back(e);
    }
    // The pass reads both documents from the store, so they have to be written before run() is
    // called, even when there are no clips.
    store.write(discovered, FileName::pass3Candidates, video.id);
    store.write(TranscribePass::Output(video.id.uuidString(), ContentLanguage::english, transcript, 44),
                FileName::pass2Transcript, video.id);
    // The order is the caller's, not sorted by score, so tests can tell the pass's own sorting
    // from the input order.
    return evaluated;
  }

  std::optional<Output> run(const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated,
                            std::shared_ptr<LLMServiceProviding> service) {
    return CloudEnhancePass::run(video, evaluated, service, store, runId, messages.handler());
  }
  std::optional<Output> run(const std::vector<EvaluatePass::EvaluatedCandidate>& evaluated) { return run(evaluated, client); }

  std::unique_ptr<testing::CloudSession> cloud;
  std::shared_ptr<LLMServiceClient> client;
  ArtifactStore store{testing::makeTempDir("artifacts")};
  LibraryVideo video = testing::videoWithoutFile();
  std::string runId = JobID::random().uuidString();
  std::vector<TranscriptSegment> transcript;
  Messages messages;
};

// Every clip gets the service's hooks as improved taglines and a cold open from its caption
// lines; the hook requests carry those lines (not the coarse transcript) and the discover
// document's language; the records come out by score, then start.
TEST_F(CloudEnhancePassTest, EnhancesEveryClipFromItsCaptionLines) {
  auto evaluated = analysed({{2, 3}, {0, 3}, {1, 5}}, ContentLanguage::chinese);
  // A clip whose id is not a UUID has no caption file of its own: its transcript is sent.
  evaluated.push_back(evaluated.back());
  evaluated.back().clipId = "not-a-uuid";
  evaluated.back().qualityScore = 1;
  platform::LogCapture log;
  const auto out = run(evaluated);
  ASSERT_TRUE(out);

  ASSERT_EQ(out->enhancedCandidates.size(), 4u);
  EXPECT_EQ(out->enhancedCandidates[0].clipId, evaluated[2].clipId);  // score 5
  EXPECT_EQ(out->enhancedCandidates[1].clipId, evaluated[1].clipId);  // score 3, starts at 0
  EXPECT_EQ(out->enhancedCandidates[2].clipId, evaluated[0].clipId);  // score 3, starts at 20
  EXPECT_EQ(out->enhancedCandidates[3].clipId, "not-a-uuid");
  const Record& weather = out->enhancedCandidates[1];
  // The first tagline is the opening six words of the transcript slice, in its lower case, while
  // the cold open below has the capital and full stop of the caption line.
  EXPECT_EQ(weather.improvedTaglines,
            (std::vector<Tagline>{{"we should talk about the weather\u2026", false}, {"Why we?", false}}));
  ASSERT_TRUE(weather.coldOpen);
  EXPECT_EQ(*weather.coldOpen, (ColdOpen{"We should talk about the weather.", 0, 3}));  // the first caption line
  // Risk, defects and times come from Evaluate's candidate; the service's answer does not change
  // them.
  EXPECT_EQ(weather.integrityRisk, IntegrityRisk::medium);
  EXPECT_EQ(weather.defects, std::vector<std::string>{"dangling_reference"});
  EXPECT_EQ(weather.startSeconds, evaluated[1].startSeconds);

  // The hook requests: two clips each, the caption lines as segments, the discover language.
  const auto bodies = testing::requestBodies(cloud->server, "v1/generate-hooks");
  ASSERT_EQ(bodies.size(), 2u);
  // The clips are collected by id because the two requests run side by side and may be logged in
  // either order.
  std::map<std::string, Json> sent;
  for (const auto& body : bodies) {
    for (const auto& c : body.at("candidates")) sent[c.at("clip_id").get<std::string>()] = c;
  }
  const Json& weatherInput = sent.at(weather.clipId);
  EXPECT_EQ(weatherInput.at("language"), "zh");
  EXPECT_EQ(weatherInput.at("transcript_slice"), transcript[0].text);
  // The caption splits the 11 words after the sixth: 6 words at half a second end at 3.0, and the
  // other 5 end at 5.5. Both lines together cover the whole transcript segment.
  EXPECT_EQ(weatherInput.at("segments"),
            (Json::array({Json{{"end_seconds", 3.0}, {"start_seconds", 0.0}, {"text", "We should talk about the weather."}},
                          Json{{"end_seconds", 5.5}, {"start_seconds", 3.0}, {"text", "Today because it keeps changing."}}})));
  EXPECT_EQ(sent.at("not-a-uuid").at("segments"),
            (Json::array({Json{{"end_seconds", 15.5}, {"start_seconds", 10.0}, {"text", transcript[1].text}}})));
  for (const auto& r : cloud->server.requests("v1/generate-hooks")) EXPECT_EQ(testing::loggedHeader(r, "X-Enhancement-Id"), runId);
  // The captions were asked in the transcript's language.
  EXPECT_EQ(testing::requestBodies(cloud->server, "v1/restore-punctuation").at(0).at("candidates")[0].at("language"), "en");
  for (const auto& c : evaluated) {
    // parse gives no value for "not-a-uuid", so only the three clips with real ids are expected to
    // have a caption file.
    if (const auto id = ClipID::parse(c.clipId)) {
      EXPECT_TRUE(store.exists(FileName::captions(*id), video.id));
    }
  }
  // The clip without a UUID is not captioned at all: no request carries it and no caption file
  // under a name nobody could find again is left.
  std::size_t captioned = 0, captionFiles = 0;
  for (const auto& body : testing::requestBodies(cloud->server, "v1/restore-punctuation")) captioned += body.at("candidates").size();
  for (const auto& e : fs::directory_iterator(store.directory(video.id))) {
    // The bool counts as 0 or 1, so the sum is the number of caption files in the video's
    // directory.
    captionFiles += e.path().filename().string().starts_with("captions_");
  }
  EXPECT_EQ(captioned, 3u);
  EXPECT_EQ(captionFiles, 3u);

  // The document.
  const Json doc = store.readJson(FileName::pass5CloudEnhanced, video.id);
  // The whole key list is compared, so adding, renaming or dropping a field in the document fails
  // here.
  EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"enhancedCandidates", "schemaVersion", "videoId"}));
  // The same version number is passed to readVersioned elsewhere in these tests; a change of
  // schema has to update them all.
  EXPECT_EQ(doc.at("schemaVersion"), 9);
  EXPECT_EQ(doc.at("videoId"), video.id.uuidString());
  // Record 1 is used because it has a cold open; a record without one leaves the coldOpen key out.
  EXPECT_EQ(keysOf(doc.at("enhancedCandidates")[1]),
            (std::vector<std::string>{"clipId", "coldOpen", "defects", "endSeconds", "improvedTaglines", "integrityRisk",
                                      "qualityScore", "startSeconds"}));
  EXPECT_EQ(Output::fromJson(doc), *out);
  EXPECT_TRUE(messages.list.empty());
  // Four clips at two per request make the two chunks.
  EXPECT_TRUE(log.contains("Hooks: received 4 hook results across 2 chunk(s)"));
  EXPECT_TRUE(log.contains("Pass 5 [LLMEnhance] completed: 4 enhanced candidates"));
}

TEST_F(CloudEnhancePassTest, WithoutAConfiguredServiceThePassIsSkippedAndTouchesNothing) {
  const auto evaluated = analysed({{0, 3}});
  // This client exists but does not count as available, which is a separate case from having no
  // client at all. Each has its own log line below.
  auto placeholder = std::make_shared<LLMServiceClient>("https://placeholder.kelvara.invalid/", cloud->registration);
  platform::LogCapture log;
  EXPECT_FALSE(run(evaluated, nullptr));
  EXPECT_FALSE(run(evaluated, placeholder));
  EXPECT_TRUE(log.contains("Pass 5 skipped: no LLM service"));
  EXPECT_TRUE(log.contains("Pass 5 skipped: LLM service not available"));
  EXPECT_FALSE(store.exists(FileName::pass5CloudEnhanced, video.id));
  EXPECT_FALSE(store.exists(FileName::captions(*ClipID::parse(evaluated[0].clipId)), video.id));
  // With no path given, requests() covers all endpoints, so this also rules out a caption request.
  EXPECT_TRUE(cloud->server.requests().empty());
}

// The pass fails only on its own documents; without them no request is sent.
TEST_F(CloudEnhancePassTest, AMissingInputDocumentFailsThePassBeforeAnyRequest) {
  const auto evaluated = analysed({{0, 3}});
  for (const char* missing : {FileName::pass3Candidates, FileName::pass2Transcript}) {
    SCOPED_TRACE(missing);
    // The document is saved, removed and then put back, so each round lacks exactly one input and
    // the second round does not fail because of the first.
    const auto kept = platform::files::readFile(store.url(missing, video.id));
    store.remove(missing, video.id);
    EXPECT_THROW(run(evaluated), std::system_error);
    platform::files::writeFileAtomically(store.url(missing, video.id), kept);
  }
  // Now the file exists but holds nothing except a version, so the failure comes from reading the
  // JSON and not from opening the file. Hence the different exception type.
  platform::files::writeFileAtomically(store.url(FileName::pass3Candidates, video.id), R"({"schemaVersion": 13})");
  EXPECT_THROW(run(evaluated), platform::JsonError);
  // Checked after all three failed runs: the inputs are read before anything is sent, so a broken
  // input costs no request.
  EXPECT_TRUE(cloud->server.requests().empty());
  EXPECT_FALSE(store.exists(FileName::pass5CloudEnhanced, video.id));
}

// A caption file that cannot be written ends the caption build, not the pass: every clip sends
// its transcript segments and the document is written.
TEST_F(CloudEnhancePassTest, AFailedCaptionBuildFallsBackToTheTranscriptSegments) {
  const auto evaluated = analysed({{0, 3}, {1, 2}});
  // A non-empty folder under the second clip's caption name: the move into place fails.
  const fs::path blocked = store.url(FileName::captions(*ClipID::parse(evaluated[1].clipId)), video.id);
  fs::create_directories(blocked / "kept");
  platform::LogCapture log;
  const auto out = run(evaluated);
  ASSERT_TRUE(out);
  ASSERT_EQ(out->enhancedCandidates.size(), 2u);
  for (const auto& r : out->enhancedCandidates) EXPECT_FALSE(r.improvedTaglines.empty()) << r.clipId;
  EXPECT_TRUE(log.contains("Pass 5: fine-segment (caption) precompute failed: "));
  // The caption failure goes to the log only. The message handler stays silent, because the clips
  // still get their hooks.
  EXPECT_TRUE(messages.list.empty());

  std::map<std::string, Json> sent;
  for (const auto& body : testing::requestBodies(cloud->server, "v1/generate-hooks")) {
    for (const auto& c : body.at("candidates")) sent[c.at("clip_id").get<std::string>()] = c;
  }
  ASSERT_EQ(sent.size(), 2u);
  // The clips were made from stretches 0 and 1 in that order, so index i fits both lists. Both
  // clips send transcript segments, including the first, whose own caption name was not blocked.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& s = transcript[i];
    EXPECT_EQ(sent.at(evaluated[i].clipId).at("segments"),
              (Json::array({Json{{"end_seconds", s.endTime}, {"start_seconds", s.startTime}, {"text", s.text}}})));
  }
  EXPECT_EQ(store.readVersioned<Output>(FileName::pass5CloudEnhanced, video.id, 9), *out);
  // The folder and its content are still there: the failed move did not clear its target away.
  EXPECT_TRUE(fs::is_directory(blocked / "kept"));
}

TEST_F(CloudEnhancePassTest, NoClipsWriteAnEmptyDocumentWithoutAskingForHooks) {
  // The returned list is empty and not needed, but the call still writes the two input documents,
  // without which the pass would throw.
  analysed({});
  platform::LogCapture log;
  const auto out = run({});
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->enhancedCandidates.empty());
  // The field has to be an empty array; a null or a missing key would not be equal.
  EXPECT_EQ(store.readJson(FileName::pass5CloudEnhanced, video.id).at("enhancedCandidates"), Json::array());
  EXPECT_TRUE(cloud->server.requests("v1/generate-hooks").empty());
  EXPECT_TRUE(log.contains("Hooks: received 0 hook results across 0 chunk(s)"));
}

TEST_F(CloudEnhancePassTest, FiveClipsMakeThreeRequestsWithAtMostTwoInFlight) {
  const auto evaluated = analysed({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
  // The delay keeps requests open long enough to overlap. With instant answers the highest count
  // in flight could be 1 and the limit would not be tested.
  cloud->server.setLatency("v1/generate-hooks", std::chrono::milliseconds(300));
  const auto out = run(evaluated);
  ASSERT_TRUE(out);
  const auto stats = cloud->server.stats().at("paths").at("v1/generate-hooks");
  EXPECT_EQ(stats.at("count"), 3);
  EXPECT_EQ(stats.at("max_in_flight"), 2);
  // Five clips split into 2, 2 and 1. A multiset is used because the order in which the requests
  // arrive is not fixed.
  std::multiset<std::size_t> sizes;
  for (const auto& body : testing::requestBodies(cloud->server, "v1/generate-hooks")) sizes.insert(body.at("candidates").size());
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{1, 2, 2}));
  std::vector<std::int64_t> scores;
  for (const auto& r : out->enhancedCandidates) scores.push_back(r.qualityScore);
  // The scores went in rising from 1 to 5 and come out falling, so the order is the pass's own and
  // not that of the input or the answers.
  EXPECT_EQ(scores, (std::vector<std::int64_t>{5, 4, 3, 2, 1}));
}

// The stand-in's trouble, aimed at the request that carries the first two clips. The other
// request's clips are enhanced as usual in every case; the pass never fails.
TEST_F(CloudEnhancePassTest, CloudTroubleDegradesClipsOrIsRetriedOnceNeverFailsThePass) {
  struct Expect {
    bool enhanced;            // the two aimed clips end with hooks
    std::string reasonA;      // the reason in A's degraded message ("" when none; '…' ends a prefix)
    std::size_t chunkFailedMessages;
    std::size_t requestsWithA;  // HTTP requests that carried clip A (the client's own retries too)
  };
  struct Case {
    const char* name;
    // The faults are built by a function because clip ids are random and are known only once the
    // case's clips exist.
    std::function<Json(const std::string& a, const std::string& b)> faults;
    Expect expect;
  };
  auto aimed = [](const std::string& a, Json fault) {
    // The fault applies only to a request whose body contains this id. The other request runs at
    // the same time and must not use up a fault meant for this one.
    fault["when_body_contains"] = a;
    return fault;
  };
  auto body = [](Json results) { return platform::json::write(Json{{"results", results}}); };
  auto ok = [](const std::string& id) {
    return Json{{"status", "ok"}, {"clip_id", id}, {"hooks", Json::array({Json{{"text", "A hook"}}})}};
  };
  // One entry is used up per matching HTTP request, and the client repeats a failed request once
  // by itself. Two faults therefore spoil the pass's first attempt and its retry is the third
  // request; four faults spoil both attempts. An answer that cannot be decoded is not repeated by
  // the client, so there one fault and two requests are enough.
  const Case cases[] = {
      {"HTTP 500 on the first attempt (twice: the client's own retry), fine on the pass's retry",
       [&](auto a, auto) { return Json::array({aimed(a, {{"status", 500}}), aimed(a, {{"status", 500}})}); },
       {true, "", 1, 3}},
      {"HTTP 500 on the first attempt and on the retry",
       [&](auto a, auto) { return Json::array({aimed(a, {{"status", 500}}), aimed(a, {{"status", 500}}), aimed(a, {{"status", 502}}), aimed(a, {{"status", 502}})}); },
       {false, "retry_failed: \u2026", 1, 4}},
      {"time-out, then fine", [&](auto a, auto) { return Json::array({aimed(a, {{"hang", true}}), aimed(a, {{"hang", true}})}); },
       {true, "", 1, 3}},
      {"connection dropped mid-body, then fine",
       [&](auto a, auto) {
         // The body is 402 bytes long and is cut after 120, so the connection ends before the
         // announced content has arrived.
         const Json cut{{"body", std::string(400, ' ') + "{}"}, {"truncate_at", 120}};
         return Json::array({aimed(a, cut), aimed(a, cut)});
       },
       {true, "", 1, 3}},
      {"a malformed answer, then fine",
       [&](auto a, auto) { return Json::array({aimed(a, {{"body", R"({"results": [{"status": "ok", "clip_id": )"}})}); },
       {true, "", 1, 2}},
      {"the service reports a time-out for the clips, then answers",
       [&](auto a, auto b) {
         // The HTTP request itself succeeds here, so no chunk failure is reported; the reasons
         // given for the clips cause the retry. That makes two requests, one for each attempt of
         // the pass.
         return Json::array({aimed(a, {{"body", body(Json::array({Json{{"status", "error"}, {"clip_id", a}, {"reason", "timeout"}},
                                                                  Json{{"status", "error"}, {"clip_id", b}, {"reason", "gateway_error"}}}))}})});
       },
       {true, "", 0, 2}},
      {"content filtered: final at once",
       [&](auto a, auto b) {
         // Neither a filtered clip nor an error without a reason is worth asking again, so a
         // single request carries the clips and both end degraded.
         return Json::array({aimed(a, {{"body", body(Json::array({Json{{"status", "error"}, {"clip_id", a}, {"reason", "content_filtered"}},
                                                                  Json{{"status", "error"}, {"clip_id", b}}}))}})});
       },
       {false, "content_filtered", 0, 1}},
      {"a partial answer: nothing for the clips, and a transient answer for a clip never sent",
       [&](auto a, auto) {
         // Neither answer belongs to a clip in the request. The good one must not be given to
         // another clip, and the time-out of an unknown id must not start a retry, so there is
         // just one request.
         return Json::array({aimed(a, {{"body", body(Json::array({ok(ClipID::random().uuidString()),
                                                                  Json{{"status", "error"}, {"clip_id", "never-sent"}, {"reason", "timeout"}}}))}})});
       },
       {false, "no_hook_result", 0, 1}},
  };
  auto matches = [](const std::string& got, const std::string& want) {
    // The ellipsis takes three bytes in UTF-8, so size() - 3 leaves the bare prefix. For
    // "retry_failed: …" that is 14 of 17 bytes, and the message must be longer than 17, so the
    // prefix with nothing after it does not match.
    if (want.ends_with("\u2026")) return got.rfind(want.substr(0, want.size() - 3), 0) == 0 && got.size() > want.size();
    return got == want;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new video gives each case its own documents, and clearing the messages keeps the counts
    // below to this case alone.
    video = testing::videoWithoutFile();
    messages.list.clear();
    // The first two clips travel in one request, so a fault aimed at A's id hits B as well, while
    // the last two go in the other request.
    const auto evaluated = analysed({{0, 4}, {1, 4}, {2, 3}, {3, 3}});
    const std::string a = evaluated[0].clipId, b = evaluated[1].clipId;
    cloud->server.script("v1/generate-hooks", c.faults(a, b));
    platform::LogCapture log;
    const auto out = run(evaluated);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->enhancedCandidates.size(), 4u);
    std::map<std::string, Record> byId;
    for (const auto& r : out->enhancedCandidates) byId[r.clipId] = r;

    // A degraded clip keeps its record in the output, but with no taglines and no cold open.
    for (const auto& id : {a, b}) {
      EXPECT_EQ(!byId.at(id).improvedTaglines.empty(), c.expect.enhanced) << id;
      if (!c.expect.enhanced) {
        EXPECT_FALSE(byId.at(id).coldOpen);
      }
    }
    for (const auto& id : {evaluated[2].clipId, evaluated[3].clipId}) {
      EXPECT_FALSE(byId.at(id).improvedTaglines.empty());
      EXPECT_TRUE(byId.at(id).coldOpen);
    }
    // At most one such message is expected per case, even when the retry fails too: that second
    // failure shows up as the retry_failed reason of the clips.
    EXPECT_EQ(messages.countStartingWith("Pass 5 (hooks) chunk failed (2 clips): "), c.expect.chunkFailedMessages);
    // Two messages mean one each for A and B; the clips of the other request add none.
    EXPECT_EQ(messages.countStartingWith("hooks degraded clip="), c.expect.enhanced ? 0u : 2u);
    if (!c.expect.reasonA.empty()) {
      std::string reason;
      // Only A's message is read, because the service can give B a different reason in the same
      // answer.
      for (const auto& m : messages.list) {
        const std::string prefix = "hooks degraded clip=" + a + " reason=";
        if (m.rfind(prefix, 0) == 0) reason = m.substr(prefix.size());
      }
      EXPECT_TRUE(matches(reason, c.expect.reasonA)) << reason;
    }
    std::size_t withA = 0;
    // A's id is new in every case, so requests logged by earlier cases cannot be counted here.
    for (const auto& r : cloud->server.requests("v1/generate-hooks")) withA += r.at("body").get<std::string>().find(a) != std::string::npos;
    EXPECT_EQ(withA, c.expect.requestsWithA);
    // The stored document must read back equal to the returned result, also when clips were
    // degraded.
    EXPECT_EQ(store.readVersioned<Output>(FileName::pass5CloudEnhanced, video.id, 9), *out);
  }
}

// A cold open must lie inside its clip and last 2 to 9 seconds; anything else is dropped.
TEST(CloudEnhanceColdOpen, OnlyAColdOpenInsideTheClipOfTwoToNineSecondsIsKept) {
  // Comparisons with NaN are false, so a test that only looks for values out of range would let
  // NaN through. These rows need it rejected.
  const double nan = std::nan("");
  const struct {
    double start, end;
    bool kept;
  } cases[] = {
      {10, 12, true},    // exactly 2 s
      {10, 19, true},    // exactly 9 s
      {10, 15, true},    // starts at the clip's start
      {25, 30, true},    // ends at the clip's end
      {11, 12.9, false}, // too short
      {10, 19.1, false}, // too long
      {9.9, 12, false},  // starts before the clip
      {26, 30.5, false}, // ends after it
      {14, 12, false},   // ends before it starts
      {nan, 12, false},
      {12, nan, false},
  };
  for (const auto& c : cases) {
    const ColdOpen quote{"a quote", c.start, c.end};
    // The clip is fixed at 10 to 30, and both length limits are inclusive: 10–12 lasts exactly 2 s
    // and 10–19 exactly 9 s, and both are kept.
    EXPECT_EQ(CloudEnhancePass::validatedColdOpen(quote, 10, 30).has_value(), c.kept) << c.start << "–" << c.end;
  }
  // The quote itself is fine here; a clip start that is NaN is enough to drop it.
  EXPECT_FALSE(CloudEnhancePass::validatedColdOpen(ColdOpen{"q", 12, 14}, nan, 30));
  EXPECT_FALSE(CloudEnhancePass::validatedColdOpen(std::nullopt, 10, 30));
  // These reasons earn a retry. The last one shows that text after "chunk_failed: " does not
  // matter.
  for (const char* reason : {"gateway_error", "timeout", "chunk_failed: anything"}) EXPECT_TRUE(CloudEnhancePass::isInfraTransient(reason));
  // "retry_failed: timeout" contains a transient reason but is final, so a clip that was already
  // retried is not sent a third time. "Timeout" shows that case matters.
  for (const char* reason : {"content_filtered", "degraded", "retry_failed: timeout", "Timeout", "no_hook_result"}) {
    EXPECT_FALSE(CloudEnhancePass::isInfraTransient(reason)) << reason;
  }
}

// Cancelled while a hook request is out: the pass leaves with CancellationError and writes no
// checkpoint, so a resumed run asks again instead of taking every clip for degraded.
TEST_F(CloudEnhancePassTest, ACancelledRunWritesNoCheckpoint) {
  // Three clips make two requests, which matches the two hanging answers scripted below, so no
  // request can finish before the cancel.
  const auto evaluated = analysed({{0, 3}, {1, 3}, {2, 3}});
  // An earlier checkpoint is put in place first. Comparing its bytes afterwards shows that the
  // cancelled run neither replaced nor removed it.
  store.write(Output(video.id.uuidString(), {}), FileName::pass5CloudEnhanced, video.id);
  const auto before = platform::files::readFile(store.url(FileName::pass5CloudEnhanced, video.id));
  cloud->server.script("v1/generate-hooks", Json::array({Json{{"hang", true}}, Json{{"hang", true}}}));
  // The longer limit keeps the requests hanging until the cancel, so that a time-out does not end
  // them first. The client has to be replaced before the task starts, because run() reads the
  // member.
  client = testing::fastClient(*cloud, std::chrono::seconds(30));
  auto task = platform::spawn([&] { return run(evaluated); });
  // The cancel must come while both requests are out. Until the first one is logged the path is
  // missing from the stats, and the default value stands in with a count of 0.
  while (cloud->server.stats().at("paths").value("v1/generate-hooks", Json{{"in_flight", 0}}).at("in_flight").get<int>() < 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  task.cancel();
  // result() waits for the task, so what follows looks at the state after the pass has ended.
  EXPECT_TRUE(testing::isCancellationError(task.result().error()));
  EXPECT_EQ(platform::files::readFile(store.url(FileName::pass5CloudEnhanced, video.id)), before);
  // A cancel is not cloud trouble: it is neither reported as a failed chunk nor answered with a
  // retry.
  EXPECT_EQ(messages.countStartingWith("Pass 5 (hooks) chunk failed"), 0u);
  EXPECT_EQ(cloud->server.stats().at("paths").at("v1/generate-hooks").at("count"), 2);  // nothing retried
}

// The document's reading rules.
TEST(CloudEnhanceDocument, ReadsWhatItWritesAndRefusesWhatBreaksItsRules) {
  const Record record{"A", 1.5, 30, 4, IntegrityRisk::high, {"severed_payoff"}, {{"Hook", false}}, std::nullopt};
  Json j = Output("V", {record}).toJson();
  // A missing cold open is written by leaving the key out, not as null.
  EXPECT_FALSE(j.at("enhancedCandidates")[0].contains("coldOpen"));
  EXPECT_EQ(Output::fromJson(j).enhancedCandidates.at(0), record);
  // Reading is more lenient than writing: null counts as no cold open, and unknown keys are
  // ignored both in a record and at the top level.
  j["enhancedCandidates"][0]["coldOpen"] = nullptr;
  j["enhancedCandidates"][0]["somethingNew"] = 1;
  j["extra"] = true;
  EXPECT_EQ(Output::fromJson(j).enhancedCandidates.at(0), record);
  const struct {
    const char* key;
    // A null value here means that the key is removed, not that null is written. The other rows
    // give a wrong letter case, a fraction where a whole number is needed, or a wrong type.
    Json value;
  } broken[] = {{"defects", nullptr}, {"integrityRisk", "Medium"}, {"qualityScore", 4.5}, {"improvedTaglines", "Hook"}, {"clipId", 7}};
  for (const auto& b : broken) {
    // The document is built afresh for each row, so it has exactly one thing wrong and the
    // exception can only come from that key.
    Json bad = Output("V", {record}).toJson();
    if (b.value.is_null()) {
      bad["enhancedCandidates"][0].erase(b.key);
    } else {
      bad["enhancedCandidates"][0][b.key] = b.value;
    }
    EXPECT_THROW(Output::fromJson(bad), platform::JsonError) << b.key;
  }
}

}  // namespace
}  // namespace kelvara
