// The caption service through the real language-model client against the stand-in over HTTP:
// cues on the words the transcript timed, reuse of good files for the same window only, and the
// stand-in's faults degrading exactly the clips of the request concerned.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "PipelineKit/Services/CaptionService.h"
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
using Window = CaptionService::ClipWindow;

using test::keysOf;

class CaptionServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!standin::StandinProcess::available()) GTEST_SKIP() << "kelvara-cloud-standin is not built";
    cloud = std::make_unique<testing::CloudSession>();
    client = testing::fastClient(*cloud);
    transcript = {testing::spoken(0, "we should talk about the weather today because it keeps changing"),
                  testing::spoken(10, "rivers and lakes hold most of the fresh water we drink"),
                  testing::spoken(20, "the mountain trail climbs for six miles before the top"),
                  testing::spoken(30, "every morning the baker opens at five sharp"),
                  testing::spoken(40, "music helps people focus when they study late")};
    windows = {{ClipID::random(), 0, 6}, {ClipID::random(), 10, 16}, {ClipID::random(), 20, 25.5}, {ClipID::random(), 30, 35}, {ClipID::random(), 40, 45}};
  }

  CaptionService::CaptionCues build(const std::vector<Window>& w, std::shared_ptr<LLMServiceProviding> service) {
    return CaptionService::buildCaptions(w, ContentLanguage::english, transcript, service, store, videoId, runId);
  }
  CaptionService::CaptionCues build(const std::vector<Window>& w) { return build(w, client); }

  Json file(const Window& w) const { return store.readJson(FileName::captions(w.clipId), videoId); }
  ClipCaptionArtifact artifact(const Window& w) const { return ClipCaptionArtifact::fromJson(file(w)); }

  std::unique_ptr<testing::CloudSession> cloud;
  std::shared_ptr<LLMServiceClient> client;
  ArtifactStore store{testing::makeTempDir("artifacts")};
  VideoID videoId = VideoID::random();
  std::string runId = JobID::random().uuidString();
  std::vector<TranscriptSegment> transcript;
  std::vector<Window> windows;
};

// The cues of a clip say what was spoken in its window, punctuated by the service, and each
// one starts and ends on the times the transcript gave its first and last word.
TEST_F(CaptionServiceTest, CuesLandOnTheWordsTheTranscriptTimed) {
  const std::vector<Window> two{windows[0], {windows[1].clipId, 9, 13.2}};
  const auto cues = build(two);
  ASSERT_EQ(cues.size(), 2u);

  const auto& first = cues.at(two[0].clipId);
  ASSERT_EQ(first.size(), 2u);  // the stand-in breaks lines after six words
  EXPECT_EQ(first[0].text, "We should talk about the weather.");
  EXPECT_EQ(first[1].text, "Today because it keeps changing.");
  const auto& spokenWords = transcript[0].tokens;
  EXPECT_EQ(first[0].startTime, spokenWords[0].startTime);
  EXPECT_EQ(first[1].startTime, spokenWords[6].startTime);
  EXPECT_EQ(first[1].endTime, spokenWords[10].endTime);
  EXPECT_EQ(first[0].tokens.front().startTime, spokenWords[0].startTime);
  EXPECT_EQ(first[0].tokens.back().endTime, spokenWords[5].endTime);

  // The second window cuts its segment at 13.2 s: the captions say exactly the words inside it.
  std::vector<std::string> captioned;
  for (const auto& cue : cues.at(two[1].clipId)) {
    for (const auto& w : testing::plainWords(cue.text)) captioned.push_back(w);
  }
  EXPECT_EQ(captioned, testing::plainWords("rivers and lakes hold most of the"));

  // The file: the document's keys, the window it was made for, the request that made it.
  const Json doc = file(two[0]);
  EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"clipId", "clipWindow", "cues", "language", "restoreRequestId",
                                                   "schemaVersion", "timing"}));
  EXPECT_EQ(doc.at("clipWindow"), (Json{{"endSeconds", 6.0}, {"startSeconds", 0.0}}));
  EXPECT_EQ(doc.at("timing"), "anchored");
  EXPECT_EQ(doc.at("clipId"), two[0].clipId.uuidString());
  EXPECT_EQ(keysOf(doc.at("cues")[0]), (std::vector<std::string>{"endTime", "id", "startTime", "text", "tokens"}));
  const auto a = artifact(two[0]);
  EXPECT_EQ(a.cues, first);
  EXPECT_TRUE(a.restoreRequestId && a.restoreRequestId->rfind("req-", 0) == 0);

  // One request carrying both clips, their window texts and the service's language code.
  const auto requests = cloud->server.requests("v1/restore-punctuation");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(testing::loggedHeader(requests[0], "X-Enhancement-Id"), runId);
  const Json body = platform::json::parse(requests[0].at("body").get<std::string>());
  EXPECT_EQ(body.at("candidates")[0],
            (Json{{"clip_id", two[0].clipId.uuidString()},
                  {"language", "en"},
                  {"text", "we should talk about the weather today because it keeps changing"}}));
  EXPECT_EQ(body.at("candidates")[1].at("text"), "rivers and lakes hold most of the");
}

// A good file made for the same window is reused as it stands, without asking the service
// anything; a failed one, one of another version, one made for another window and one that does
// not record its window are built again.
TEST_F(CaptionServiceTest, AGoodFileIsReusedOnlyForTheWindowItWasMadeFor) {
  const std::vector<Window> all(windows.begin(), windows.begin() + 4);
  build(all);
  std::vector<std::string> bytes;
  for (const auto& w : all) bytes.push_back(platform::files::readFile(store.url(FileName::captions(w.clipId), videoId)));

  auto counting = std::make_shared<testing::CountingService>(client);
  const auto again = build(all, counting);
  EXPECT_EQ(counting->configurationChecks, 0);
  EXPECT_EQ(counting->punctuationCalls, 0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(platform::files::readFile(store.url(FileName::captions(all[i].clipId), videoId)), bytes[i]);
    EXPECT_EQ(again.at(all[i].clipId), artifact(all[i]).cues);
  }

  // Spoil each file in its own way.
  Json failed = file(all[0]);
  failed["failureReason"] = "batch_failed: earlier";
  store.writeJson(failed, FileName::captions(all[0].clipId), videoId);
  Json older = file(all[1]);
  older["schemaVersion"] = 6;
  store.writeJson(older, FileName::captions(all[1].clipId), videoId);
  Json unrecorded = file(all[3]);
  unrecorded.erase("clipWindow");
  store.writeJson(unrecorded, FileName::captions(all[3].clipId), videoId);
  // The third clip was extended past the end of its speech: its captions must reach the new part.
  std::vector<Window> edited = all;
  edited[2] = {all[2].clipId, 17, 25.5};
  transcript.push_back(testing::spoken(17, "first of all"));
  std::sort(transcript.begin(), transcript.end(), [](const auto& x, const auto& y) { return x.startTime < y.startTime; });

  const auto rebuilt = build(edited, counting);
  EXPECT_EQ(counting->punctuationCalls, 2);  // four clips, two per request
  for (const auto& w : edited) {
    const auto a = artifact(w);
    EXPECT_EQ(a.timing, CaptionTiming::anchored) << w.clipId.uuidString();
    EXPECT_FALSE(a.failureReason);
    EXPECT_EQ(file(w).at("clipWindow").at("startSeconds"), w.startSeconds);
  }
  EXPECT_EQ(rebuilt.at(edited[2].clipId).front().text, "First of all the mountain trail.");
}

// Five clips with speech go out two per request, never more than two requests at once; a clip
// whose window holds no speech is never sent.
TEST_F(CaptionServiceTest, ClipsGoTwoPerRequestWithAtMostTwoInFlight) {
  cloud->server.setLatency("v1/restore-punctuation", std::chrono::milliseconds(300));
  std::vector<Window> all = windows;
  all.push_back({ClipID::random(), 50, 55});  // silence
  platform::LogCapture log;
  const auto cues = build(all);
  ASSERT_EQ(cues.size(), 6u);

  const auto stats = cloud->server.stats().at("paths").at("v1/restore-punctuation");
  EXPECT_EQ(stats.at("count"), 3);
  EXPECT_EQ(stats.at("max_in_flight"), 2);
  std::multiset<std::size_t> sizes;
  for (const auto& body : testing::requestBodies(cloud->server, "v1/restore-punctuation")) sizes.insert(body.at("candidates").size());
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{1, 2, 2}));

  const auto silent = artifact(all[5]);
  EXPECT_TRUE(silent.cues.empty());
  EXPECT_EQ(silent.timing, CaptionTiming::none);
  EXPECT_EQ(silent.failureReason, "llm_unavailable");
  EXPECT_TRUE(cues.at(all[5].clipId).empty());
  EXPECT_TRUE(log.contains("CaptionService: clip " + all[5].clipId.uuidString() +
                           " caption unavailable (llm_unavailable); exports without body subtitles"));
}

// The stand-in's faults, aimed at the request that carries the first two clips: those two clips
// get no cues and the reason, the other request's clips are captioned as usual, and every file
// of the call names the request that succeeded.
TEST_F(CaptionServiceTest, CloudFaultsDegradeOnlyTheClipsOfTheRequestConcerned) {
  // Each case has clips of its own, so a fault one case leaves unused is never aimed at the next.
  std::vector<Window> four;
  std::string a, b;
  auto freshClips = [&] {
    four.assign(windows.begin(), windows.begin() + 4);
    for (auto& w : four) w.clipId = ClipID::random();
    a = four[0].clipId.uuidString();
    b = four[1].clipId.uuidString();
  };
  auto aimed = [&](Json fault) {
    fault["when_body_contains"] = a;
    return fault;
  };
  auto line = [](const std::string& source, const std::string& display) {
    return Json{{"source", source}, {"display_text", display}};
  };
  auto answer = [&](Json results) { return Json{{"request_id", "req-scripted"}, {"results", results}}; };
  const std::string firstWords = "we should talk about the weather today because it keeps changing";
  const std::string secondWords = "rivers and lakes hold most of the fresh water we drink";

  struct Case {
    const char* name;
    Json faults;
    std::string reasonA;  // "" for captions; a text ending in '…' for a prefix
    std::string reasonB;
    CaptionTiming timingA = CaptionTiming::none;
  };
  // Built again for each case's clips.
  auto cases = [&] {
    return std::vector<Case>{
      {"HTTP 500, twice (the client retries once)", Json::array({aimed({{"status", 500}}), aimed({{"status", 500}})}),
       "batch_failed: \u2026", "batch_failed: \u2026"},
      {"time-out, twice", Json::array({aimed({{"hang", true}}), aimed({{"hang", true}})}), "batch_failed: \u2026",
       "batch_failed: \u2026"},
      {"connection dropped mid-body, twice",
       Json::array({aimed({{"body", std::string(300, ' ') + "{}"}, {"truncate_at", 100}}),
                    aimed({{"body", std::string(300, ' ') + "{}"}, {"truncate_at", 100}})}),
       "batch_failed: \u2026", "batch_failed: \u2026"},
      {"malformed answer", Json::array({aimed({{"body", R"({"request_id": "r", "results": [{"status": "ok", )"}})}),
       "batch_failed: \u2026", "batch_failed: \u2026"},
      {"partial answer: only the first clip",
       Json::array({aimed({{"body", platform::json::write(answer(Json::array(
                                        {Json{{"status", "ok"}, {"clip_id", a}, {"lines", Json::array({line(firstWords, "All of it.")})}}})))}})}),
       "", "llm_unavailable", CaptionTiming::anchored},
      {"an answer for a clip never sent",
       Json::array({aimed({{"body", platform::json::write(answer(Json::array(
                                        {Json{{"status", "ok"}, {"clip_id", ClipID::random().uuidString()}, {"lines", Json::array({line("x", "X.")})}}})))}})}),
       "llm_unavailable", "llm_unavailable"},
      {"degraded with and without a reason",
       Json::array({aimed({{"body", platform::json::write(answer(Json::array({Json{{"status", "error"}, {"clip_id", a}, {"reason", "content_filtered"}},
                                                                          Json{{"status", "error"}, {"clip_id", b}}})))}})}),
       "content_filtered", "degraded"},
      {"lines that do not match the words: spread over the window",
       Json::array({aimed({{"body", platform::json::write(answer(Json::array(
                                        {Json{{"status", "ok"}, {"clip_id", a}, {"lines", Json::array({line("something else", "Something else."), line("entirely", "Entirely!")})}},
                                         Json{{"status", "ok"}, {"clip_id", b}, {"lines", Json::array({line(secondWords, "Rivers.")})}}})))}})}),
       "", "", CaptionTiming::estimated},
      {"an empty list of lines", Json::array({aimed({{"body", platform::json::write(answer(Json::array(
                                                                  {Json{{"status", "ok"}, {"clip_id", a}, {"lines", Json::array()}},
                                                                   Json{{"status", "ok"}, {"clip_id", b}, {"lines", Json::array({line(secondWords, "  ")})}}})))}})}),
       "empty_window", "empty_window"},
    };
  };
  auto matches = [](const std::optional<std::string>& got, const std::string& want) {
    if (want.empty()) return !got.has_value();
    if (want.ends_with("\u2026")) return got && got->rfind(want.substr(0, want.size() - 3), 0) == 0 && got->size() > want.size();
    return got == want;
  };
  const std::size_t caseCount = cases().size();
  for (std::size_t i = 0; i < caseCount; ++i) {
    freshClips();
    const Case c = cases()[i];
    SCOPED_TRACE(c.name);
    videoId = VideoID::random();
    cloud->server.script("v1/restore-punctuation", c.faults);
    const auto cues = build(four);
    ASSERT_EQ(cues.size(), 4u);

    const auto first = artifact(four[0]);
    const auto second = artifact(four[1]);
    EXPECT_TRUE(matches(first.failureReason, c.reasonA)) << first.failureReason.value_or("(none)");
    EXPECT_TRUE(matches(second.failureReason, c.reasonB)) << second.failureReason.value_or("(none)");
    EXPECT_EQ(first.timing, c.timingA);
    EXPECT_EQ(first.cues.empty(), c.timingA == CaptionTiming::none);
    if (c.timingA == CaptionTiming::estimated) {
      ASSERT_EQ(first.cues.size(), 2u);
      EXPECT_TRUE(first.cues[0].tokens.empty());
      EXPECT_EQ(first.cues[0].startTime, 0);
      EXPECT_EQ(first.cues[1].endTime, transcript[0].tokens.back().endTime);
    }
    // The other request went through untouched.
    const std::string otherRequest = artifact(four[2]).restoreRequestId.value_or("");
    for (std::size_t i = 2; i < 4; ++i) {
      EXPECT_EQ(artifact(four[i]).timing, CaptionTiming::anchored);
      EXPECT_FALSE(artifact(four[i]).failureReason);
    }
    // Every file of the call names the last request that succeeded.
    EXPECT_FALSE(otherRequest.empty());
    for (const auto& w : four) EXPECT_EQ(artifact(w).restoreRequestId, otherRequest);
  }
}

TEST_F(CaptionServiceTest, WithoutAServiceEveryClipIsUnavailableAndNothingIsSent) {
  auto placeholder = std::make_shared<LLMServiceClient>("https://placeholder.kelvara.invalid/", cloud->registration);
  for (const auto& service : {std::shared_ptr<LLMServiceProviding>(), std::shared_ptr<LLMServiceProviding>(placeholder)}) {
    videoId = VideoID::random();
    const auto cues = build({windows[0], windows[1]}, service);
    ASSERT_EQ(cues.size(), 2u);
    for (const auto& w : {windows[0], windows[1]}) {
      const auto a = artifact(w);
      EXPECT_EQ(a.failureReason, "llm_unavailable");
      EXPECT_EQ(a.restoreRequestId, std::nullopt);
      EXPECT_TRUE(cues.at(w.clipId).empty());
    }
  }
  EXPECT_TRUE(cloud->server.requests("v1/restore-punctuation").empty());
  videoId = VideoID::random();
  EXPECT_TRUE(build({}).empty());
  EXPECT_FALSE(fs::exists(store.directory(videoId)));
}

// A caption file that cannot be written stops the call there: the files before it stay, the
// ones after it are not written.
TEST_F(CaptionServiceTest, AFailedWriteStopsTheCallAtThatClip) {
  fs::create_directories(store.url(FileName::captions(windows[2].clipId), videoId) / "blocker");
  EXPECT_ANY_THROW(build(windows));
  EXPECT_TRUE(store.exists(FileName::captions(windows[0].clipId), videoId));
  EXPECT_TRUE(store.exists(FileName::captions(windows[1].clipId), videoId));
  EXPECT_FALSE(store.exists(FileName::captions(windows[3].clipId), videoId));
  EXPECT_FALSE(store.exists(FileName::captions(windows[4].clipId), videoId));
}

// Cancelled while a request hangs: the call leaves with CancellationError and no file records
// the cancellation as a caption failure.
TEST_F(CaptionServiceTest, ACancelledBuildWritesNothing) {
  cloud->server.script("v1/restore-punctuation", Json::array({Json{{"hang", true}}, Json{{"hang", true}}}));
  client = testing::fastClient(*cloud, std::chrono::seconds(30));
  auto task = platform::spawn([&] { return build({windows[0], windows[1], windows[2]}); });
  while (cloud->server.stats().at("in_flight").get<int>() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  task.cancel();
  EXPECT_TRUE(testing::isCancellationError(task.result().error()));
  EXPECT_FALSE(fs::exists(store.directory(videoId)));
}

// Chinese is sent as one run of characters under the service's code "zh", and its lines are
// laid on the characters' times.
TEST_F(CaptionServiceTest, ChineseIsSentWithoutBlanksAndAnchoredOnItsCharacters) {
  TranscriptSegment s;
  s.id = Uuid::random();
  s.startTime = 1;
  s.endTime = 5;
  s.text = "今天天气很好 我们去公园散步吧 好吗";
  s.tokens = {{"今天天气很好", 1, 2.5}, {"我们去公园散步吧", 2.5, 4.2}, {"好吗", 4.2, 5}};
  transcript = {s};
  const Window w{ClipID::random(), 0, 6};
  const auto cues = CaptionService::buildCaptions({w}, ContentLanguage::chinese, transcript, client, store, videoId, runId);
  const auto body = testing::requestBodies(cloud->server, "v1/restore-punctuation").at(0);
  EXPECT_EQ(body.at("candidates")[0].at("text"), "今天天气很好我们去公园散步吧好吗");
  EXPECT_EQ(body.at("candidates")[0].at("language"), "zh");
  const auto a = artifact(w);
  EXPECT_EQ(a.timing, CaptionTiming::anchored);
  EXPECT_EQ(a.language, ContentLanguage::chinese);
  ASSERT_EQ(cues.at(w.clipId).size(), 2u);  // twelve characters per line
  EXPECT_EQ(cues.at(w.clipId)[0].startTime, 1);
  EXPECT_GE(cues.at(w.clipId)[1].endTime, 5);
}

}  // namespace
}  // namespace kelvara
