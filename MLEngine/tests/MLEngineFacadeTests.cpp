// The ML engine facade and the per-clip vision analysis.

#include <gtest/gtest.h>

#include <mutex>

#include "MLEngine/MLEngine.h"
#include "MLEngine/MLEngineFacade.h"
#include "MLEngine/tests/FakeSpeechService.h"
#include "Platform/Log/Log.h"
#include "VideoEngine/FaceDetectionError.h"
#include "VideoEngine/VideoEngine.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;
using platform::MediaTime;
using platform::MediaTimeRange;

// A video engine that records the face-sampling requests and answers from a script.
class RecordingVideoEngine final : public VideoEngineProviding {
 public:
  // detectFaces returns this list unchanged, whatever range and interval it is asked for, so a
  // test can compare the analysis with exactly what it put in.
  std::vector<FaceTrackSample> samples;
  // When set, detectFaces throws a copy of this instead of returning samples. It can be set after
  // the engine has been handed over, because the test and the service share one engine.
  std::optional<FaceDetectionError> failure;

  // One detectFaces call as it arrived. The times stay MediaTime values, so a test can check ticks
  // and timescale and not just seconds.
  struct Request {
    fs::path video;
    MediaTimeRange range;
    MediaTime interval;
  };
  // Returns a copy taken under the lock, so the caller can go through it without holding the
  // mutex.
  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Importing and audio extraction play no part in face analysis. Throwing makes a stray call fail
  // the test instead of passing on empty data.
  ImportedVideo importVideo(const fs::path&) const override { throw std::logic_error("not used"); }
  void extractAudio(const fs::path&, const fs::path&) const override { throw std::logic_error("not used"); }
  void extractAudio(const fs::path&, const fs::path&, const MediaTimeRange&) const override {
    throw std::logic_error("not used");
  }
  std::vector<FaceTrackSample> detectFaces(const fs::path& video, const MediaTimeRange& range,
                                           const MediaTime& interval) const override {
    {
      // The request is recorded before the failure check, so a call that ends in an exception is
      // counted too. The inner scope releases the lock before the throw or return.
      std::lock_guard lock(mutex_);
      requests_.push_back({video, range, interval});
    }
    if (failure) throw *failure;
    return samples;
  }

 private:
  // Both members are mutable because detectFaces is const in the interface but has to record its
  // arguments here.
  mutable std::mutex mutex_;
  mutable std::vector<Request> requests_;
};

// A language-model client that is never called here.
class IdleLLMService final : public LLMServiceProviding {
 public:
  // Empty answers are enough throughout this class: the tests only compare the pointer to the
  // client and never look at a result.
  std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>&, ContentLanguage, double, double,
                                 const std::optional<std::string>&) override {
    return {};
  }
  std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>&, std::int64_t,
                                   const std::optional<std::string>&) override {
    return {};
  }
  std::vector<CurateClip> trim(const std::vector<TrimInputClip>&, ContentLanguage, double,
                               const std::optional<std::string>&) override {
    return {};
  }
  std::vector<RankedClipId> rank(const std::vector<RankSummary>&, const std::optional<std::string>&) override {
    return {};
  }
  std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>&, const std::optional<std::string>&) override {
    return {};
  }
  LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>&,
                                          const std::optional<std::string>&) override {
    return {};
  }
  std::int64_t quote(double) override { return 0; }
  void releaseJob(const std::string&) override {}
  bool isConfigured() const override { return false; }
};

// Builds a sample from a time in seconds. An empty face list stands for a moment that was sampled
// without finding a face.
FaceTrackSample sample(double time, std::vector<NormalizedRect> faces) { return {time, std::move(faces)}; }

TEST(MLEngine, VersionAndLogger) {
  EXPECT_EQ(MLEngine::version, "0.1.0");
  EXPECT_EQ(MLEngine::logger().subsystem(), "com.kelvaraworks");
  EXPECT_EQ(MLEngine::logger().category(), "MLEngine");
  // Compares addresses, not contents: logger() must hand out a reference to one lasting object,
  // not a new logger for each call.
  EXPECT_EQ(&MLEngine::logger(), &MLEngine::logger());
}

// Follows one call from the facade down to the video engine and checks how seconds become ticks on
// the way.
TEST(MLEngineFacade, AnalyzeCandidateAsksForTenthOfASecondSamplesAtTimescale600) {
  auto engine = std::make_shared<RecordingVideoEngine>();
  // The second sample has no faces but must still come back and be counted, which is why the log
  // line below says 2 samples.
  engine->samples = {sample(12.0, {{0.1, 0.2, 0.3, 0.4}}), sample(12.1, {})};
  const MLEngineFacade facade(VisionAnalyzerService{engine}, nullptr);
  // The call goes through the interface, so it also covers the facade's override.
  const MLEngineProviding& provider = facade;

  platform::LogCapture log;
  const auto analysis = provider.analyzeCandidate("/videos/talk.mp4", 12.0, 42.0);
  EXPECT_EQ(analysis.faceTrackSamples, engine->samples);
  const auto requests = engine->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].video, "/videos/talk.mp4");
  // The start is 12.0 s × 600 = 7200 ticks.
  EXPECT_EQ(requests[0].range.start.value, 7200);
  EXPECT_EQ(requests[0].range.start.timescale, 600);
  // The engine takes a start and a duration, while analyzeCandidate takes a start and an end:
  // (42.0 − 12.0) × 600 = 18000. Passing the end on by mistake would give 25200.
  EXPECT_EQ(requests[0].range.duration.value, 18000);
  EXPECT_EQ(requests[0].range.duration.timescale, 600);
  // A tenth of a second is 0.1 × 600 = 60 ticks. The caller passes no interval, so this is the
  // facade's own choice.
  EXPECT_EQ(requests[0].interval.value, 60);
  EXPECT_EQ(requests[0].interval.timescale, 600);
  EXPECT_TRUE(log.contains("Analyzing candidate: 12.0s\u201342.0s"));
  EXPECT_TRUE(log.contains("Vision analysis complete: 2 face samples"));
  for (const auto& e : log.entries()) EXPECT_EQ(e.category, "MLEngine");
}

// Uses the analyzer directly for the empty case and through a facade for the failing one, with the
// same engine behind both.
TEST(MLEngineFacade, EmptyAndFailingFaceSampling) {
  auto engine = std::make_shared<RecordingVideoEngine>();
  const VisionAnalyzerService vision{engine};
  {
    platform::LogCapture log;
    // The last argument is the sampling interval in seconds. 0.5 s becomes 300 ticks of 1/600 s,
    // as checked at the end of this block.
    const auto analysis = vision.analyze("/v.mp4", 0.5, 1.0, 0.5);
    EXPECT_TRUE(analysis.faceTrackSamples.empty());
    // With no samples the key is still written with an empty array, and fromJson depends on that
    // because it rejects a missing key or null.
    EXPECT_EQ(analysis.toJson().dump(), R"({"faceTrackSamples":[]})");
    EXPECT_TRUE(log.contains("Analyzing candidate: 0.5s\u20131.0s"));
    EXPECT_TRUE(log.contains("Vision analysis complete: 0 face samples"));
    EXPECT_EQ(engine->requests().back().interval, MediaTime(300, 600));
  }
  engine->failure = FaceDetectionError::requestFailed("classifier missing");
  try {
    MLEngineFacade(vision, nullptr).analyzeCandidate("/v.mp4", 1, 2);
    ADD_FAILURE() << "no error";
  } catch (const FaceDetectionError& e) {
    // The engine's error must arrive as the same type with an equal value, neither wrapped nor
    // turned into an empty analysis.
    EXPECT_EQ(e, *engine->failure);
  }
}

TEST(MLEngineFacade, HandsOutTheLanguageModelClientItWasGiven) {
  auto engine = std::make_shared<RecordingVideoEngine>();
  // A facade without a language-model client is allowed, and it reports that as a null pointer.
  EXPECT_EQ(MLEngineFacade(VisionAnalyzerService{engine}, nullptr).llmService(), nullptr);
  auto client = std::make_shared<IdleLLMService>();
  const MLEngineFacade facade(VisionAnalyzerService{engine}, client);
  EXPECT_EQ(facade.llmService(), client);
  const MLEngineFacade copy = facade;
  // Copying a facade shares the client instead of cloning it, so both copies return the same
  // pointer.
  EXPECT_EQ(copy.llmService(), client);
}

TEST(MLEngineFacade, SpeechGoesThroughTheRouterAndTheProbe) {
  auto speech = std::make_shared<testing::FakeSpeechService>();
  // The five words take one second each from second 0, so the result ends at 5 s, which is the
  // length of the audio written below.
  speech->scripts["en_US"] = {{testing::wordsResult({"plenty", "of", "english", "words", "here"}, 0)}, nullptr, false};
  speech->scripts["zh_CN"] = {{}, nullptr, false};  // hears nothing
  speech->installed = {"en_US", "zh_CN"};
  const MLEngineFacade facade(VisionAnalyzerService{std::make_shared<RecordingVideoEngine>()}, nullptr,
                              ASRRouter(SpeechTranscriberASR(speech)));
  const MLEngineProviding& provider = facade;
  // The scripted recogniser supplies the words, so silence will do. Only the length matters: 5 s
  // of speech in 5 s of audio gives the single progress value 1.0.
  const fs::path audio = testing::writeSilence(testing::makeTempDir() / "a.caf", 5);

  platform::LogCapture log;
  std::vector<double> progress;
  const auto segments = provider.transcribe(audio, ContentLanguage::english, [&](double f) { progress.push_back(f); });
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].text, "plenty of english words here");
  EXPECT_EQ(progress, std::vector<double>{1.0});
  EXPECT_TRUE(log.contains("Transcribing language=english"));

  // The Chinese script yields nothing, so the English words are the only evidence and the logged
  // ratio is 1.00.
  EXPECT_EQ(provider.detectLanguage(audio), ContentLanguage::english);
  EXPECT_TRUE(log.contains("Detected content language: english (ratio 1.00)"));
}

TEST(CandidateVisionAnalysis, Json) {
  const CandidateVisionAnalysis analysis{{sample(1.5, {{0.25, 0.5, 0.125, 0.25}}), sample(1.6, {})}};
  const auto json = analysis.toJson();
  ASSERT_EQ(json.size(), 1u);
  ASSERT_TRUE(json.at("faceTrackSamples").is_array());
  EXPECT_EQ(json.at("faceTrackSamples").at(0), analysis.faceTrackSamples[0].toJson());
  EXPECT_EQ(CandidateVisionAnalysis::fromJson(platform::Json::parse(json.dump())), analysis);

  // In turn: the key is missing, null, or an object instead of an array; the top level is an
  // array; a sample holds nothing but its time. Each must throw and not fall back to an empty
  // list.
  for (const char* bad : {R"({})", R"({"faceTrackSamples":null})", R"({"faceTrackSamples":{}})", R"([])",
                          R"({"faceTrackSamples":[{"time":1}]})"}) {
    EXPECT_THROW(CandidateVisionAnalysis::fromJson(platform::Json::parse(bad)), platform::JsonError) << bad;
  }
}

TEST(MLEngineFacade, SamplesFacesOfARealVideo) {
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  const MLEngineFacade facade(VisionAnalyzerService{std::make_shared<VideoEngine>()}, nullptr);
  const auto analysis = facade.analyzeCandidate(video, 2.0, 3.0);
  // One second at 0.1 s steps gives samples at 2.0, 2.1 and so on up to 2.9. The end of the range
  // is not sampled, or there would be 11.
  ASSERT_EQ(analysis.faceTrackSamples.size(), 10u);
  int withFace = 0;
  for (std::size_t i = 0; i < analysis.faceTrackSamples.size(); ++i) {
    const auto& s = analysis.faceTrackSamples[i];
    // The expected time is built from ticks and converted by MediaTime itself, so exact equality
    // of doubles holds. For i = 9 it is (1200 + 540) / 600 = 2.9 s; adding 0.1 repeatedly would
    // gather rounding errors.
    EXPECT_EQ(s.time, MediaTime(1200 + 60 * static_cast<std::int64_t>(i), 600).seconds()) << i;
    if (!s.faces.empty()) ++withFace;
  }
  // Leaves room for the detector to miss the face in two of the ten samples.
  EXPECT_GE(withFace, 8) << "the talking head's face is in view throughout";
}

}  // namespace
}  // namespace kelvara
