// Transcription of real recorded speech with the real recogniser (PocketSphinx, US English).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "MLEngine/Speech/ASRError.h"
#include "MLEngine/Speech/SpeechTranscriberASR.h"
#include "MLEngine/Speech/SpokenLanguageDetector.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Files/Files.h"
#include "Platform/Log/Log.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Speech/SpeechModelRegistry.h"
#include "VideoEngine/VideoEngine.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WordErrorRate.h"

namespace kelvara {
namespace {

namespace fs = std::filesystem;

// Runs the transcriber and the language detector with the real recogniser over recorded speech,
// silence, broken files and a video's sound track. Exact wording can't be predicted, so
// transcripts are held to a word error rate, while times, confidences, progress and error kinds
// are checked strictly. Input that needs converting goes through a temporary copy, and the tests
// look into the temporary folder during and after a run to see that the copy exists when needed
// and is gone afterwards. That makes them depend on a temporary folder which no other process
// fills with such files.
const fs::path kShortClip = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";

// The "asr-*.caf" files in the temporary folder (each test process has its own).
std::vector<fs::path> convertedFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path())) {
    const std::string name = e.path().filename().string();
    // rfind with position 0 can match only at the start of the name, so this is a prefix test.
    if (name.rfind("asr-", 0) == 0 && e.path().extension() == ".caf") out.push_back(e.path());
  }
  return out;
}

// Skips a test when the US English model is not installed. A skip in SetUp keeps the test body
// from running, so the bodies can take the model for granted.
class RecordedSpeech : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::SpeechModelRegistry::systemDefault().installedModel("en_US")) {
      GTEST_SKIP() << "pocketsphinx-en-us not installed";
    }
  }
};

TEST_F(RecordedSpeech, ConvertedRecordingTranscribesIntoTimedSegments) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-librivox.m4a");
  KELVARA_REQUIRE_FIXTURE(reference, "speech-librivox.txt");
  const double duration = 31.73;  // the joined clips with their pauses
  std::vector<double> progress;
  // The largest number of converted files seen at any progress report. Zero would mean that no
  // copy was made, and two or more that copies pile up.
  std::size_t convertedDuringRun = 0;
  const auto segments = SpeechTranscriberASR().transcribe(audio, ContentLanguage::english, [&](double f) {
    progress.push_back(f);
    // The folder has to be looked at from inside the callback, because the converted copy is gone
    // once transcribe returns.
    convertedDuringRun = std::max(convertedDuringRun, convertedFiles().size());
  });

  ASSERT_GE(segments.size(), 2u) << "the pauses between the clips must split the transcript";
  std::string hypothesis;
  double previousEnd = 0;
  for (const auto& s : segments) {
    EXPECT_GT(s.endTime, s.startTime);
    // Segments may touch but not overlap, and they come in order of time.
    EXPECT_GE(s.startTime, previousEnd);
    // Allows 0.05 s beyond the nominal length for rounding at the end.
    EXPECT_LE(s.endTime, duration + 0.05);
    previousEnd = s.endTime;
    // Asserted, not expected, because the next lines dereference the optional.
    ASSERT_TRUE(s.confidence);
    EXPECT_GT(*s.confidence, 0.0);
    EXPECT_LE(*s.confidence, 1.0);
    ASSERT_FALSE(s.tokens.empty());
    std::string joined;
    for (const auto& t : s.tokens) {
      EXPECT_GT(t.endTime, t.startTime) << t.text;
      EXPECT_GE(t.startTime, s.startTime);
      EXPECT_LE(t.endTime, s.endTime);
      joined += (joined.empty() ? "" : " ") + t.text;
    }
    // The tokens joined by single spaces must give the segment's text exactly, so no word is lost,
    // doubled or left untimed.
    EXPECT_EQ(joined, s.text);
    hypothesis += s.text + "\n";
  }
  // Same bound as the recogniser's own test: the conversion must not cost accuracy.
  EXPECT_LE(testing::wordErrorRate(platform::files::readFile(reference), hypothesis), 0.40) << hypothesis;

  ASSERT_FALSE(progress.empty());
  // Each report must be at least 0.01 above the one before. This also proves that progress never
  // stands still or goes back.
  for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 0.01);
  EXPECT_LE(progress.back(), 1.0);
  EXPECT_EQ(convertedDuringRun, 1u) << "the AAC file is analysed through one converted copy";
  EXPECT_TRUE(convertedFiles().empty()) << "converted audio left behind";
}

// Chains the two engines: the audio file written by the video engine is what the transcriber
// reads.
TEST_F(RecordedSpeech, VideoToExtractedAudioToTranscript) {
  // The talking head speaks the first three LibriVox clips with half-second pauses.
  KELVARA_REQUIRE_FIXTURE(video, "talking-head.mp4");
  KELVARA_REQUIRE_FIXTURE(referenceFile, "speech-librivox.txt");
  const fs::path audio = testing::makeTempDir() / "audio.m4a";
  VideoEngine().extractAudio(video, audio);
  const auto segments = SpeechTranscriberASR().transcribe(audio, ContentLanguage::english);
  ASSERT_GE(segments.size(), 2u);
  std::string hypothesis;
  for (const auto& s : segments) {
    for (const auto& t : s.tokens) {
      EXPECT_GT(t.endTime, t.startTime);
      EXPECT_GE(t.startTime, 0.0);
      EXPECT_LE(t.endTime, 16.5);
    }
    hypothesis += s.text + "\n";
  }
  std::istringstream lines(platform::files::readFile(referenceFile));
  std::string reference;
  std::string line;
  // Only the first three reference lines are spoken in the video. Comparing with the whole text
  // would count the other clips as missing words and push the error rate over the bound.
  for (int i = 0; i < 3 && std::getline(lines, line); ++i) reference += line + "\n";
  EXPECT_LE(testing::wordErrorRate(reference, hypothesis), 0.40) << hypothesis;
}

// Input that already has the right format must be read directly, without a converted copy and
// without changing the file.
TEST_F(RecordedSpeech, AudioInTheRecognisersFormatIsAnalysedInPlace) {
  if (!fs::exists(kShortClip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  const fs::path copy = testing::makeTempDir() / "clip.wav";
  fs::copy_file(kShortClip, copy);
  bool sawConvertedFile = false;
  const auto segments = SpeechTranscriberASR().transcribe(copy, ContentLanguage::english, [&](double) {
    // Once a converted file has been seen the flag stays true, even if a later report finds none.
    sawConvertedFile = sawConvertedFile || !convertedFiles().empty();
  });
  ASSERT_FALSE(segments.empty());
  EXPECT_FALSE(sawConvertedFile);
  EXPECT_EQ(fs::file_size(copy), fs::file_size(kShortClip));
  // The reference has 8 words, so a bound of 0.5 allows up to 4 word errors. Only the first
  // segment is compared.
  EXPECT_LE(testing::wordErrorRate("he was not an ill disposed young man", segments.front().text), 0.5)
      << segments.front().text;
}

TEST_F(RecordedSpeech, SilenceIsNoSpeech) {
  for (const char* name : {"speech-silence.wav"}) {
    KELVARA_REQUIRE_FIXTURE(audio, name);
    try {
      SpeechTranscriberASR().transcribe(audio, ContentLanguage::english);
      ADD_FAILURE() << "silence transcribed";
    } catch (const ASRError& e) {
      // Silence must end in this error and not in an empty transcript, so callers needn't check
      // for an empty list.
      EXPECT_EQ(e.kind(), ASRError::Kind::noSpeechDetected);
    }
  }
  EXPECT_TRUE(convertedFiles().empty());
}

TEST_F(RecordedSpeech, UnreadableAndMissingFiles) {
  const fs::path dir = testing::makeTempDir();
  // The temporary stream is destroyed at the end of the statement, so the text is flushed and the
  // file closed before transcribe opens it.
  std::ofstream(dir / "notes.m4a") << "these are not audio samples";
  EXPECT_THROW(SpeechTranscriberASR().transcribe(dir / "notes.m4a", ContentLanguage::english), platform::MediaError);
  // Opening the stream and writing nothing leaves a file of zero bytes, which must fail like
  // unreadable audio and not count as silence.
  std::ofstream(dir / "empty.wav");
  EXPECT_THROW(SpeechTranscriberASR().transcribe(dir / "empty.wav", ContentLanguage::english), platform::MediaError);
  try {
    // Korean has no model here either, yet the error is about the file: its existence is checked
    // before the language.
    SpeechTranscriberASR().transcribe(dir / "gone.m4a", ContentLanguage::korean);
    ADD_FAILURE() << "no error";
  } catch (const ASRError& e) {
    EXPECT_EQ(e.kind(), ASRError::Kind::audioFileNotFound);
  }
  EXPECT_TRUE(convertedFiles().empty());
}

TEST_F(RecordedSpeech, OnlyUsEnglishIsAvailable) {
  if (!fs::exists(kShortClip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  for (auto language : {ContentLanguage::chinese, ContentLanguage::traditionalChinese, ContentLanguage::japanese,
                        ContentLanguage::korean}) {
    try {
      SpeechTranscriberASR().transcribe(kShortClip, language);
      ADD_FAILURE() << toRaw(language);
    } catch (const ASRError& e) {
      EXPECT_EQ(e.kind(), ASRError::Kind::recognizerUnavailable);
      // The error carries the language that was asked for, which the message to the user is built
      // from.
      EXPECT_EQ(e.language(), language);
    }
  }
}

TEST_F(RecordedSpeech, ClearEnglishSpeechIsDetectedAsEnglishWithoutAChineseModel) {
  // The English probe runs over real speech; the Chinese probe finds no model on this computer,
  // which says nothing about the language, so the English evidence decides.
  if (!fs::exists(kShortClip)) GTEST_SKIP() << "pocketsphinx-testdata not installed";
  platform::LogCapture log;
  EXPECT_EQ(SpokenLanguageDetector().detectLanguage(kShortClip), ContentLanguage::english);
  // A missing model is logged as a skipped probe, so detection goes on instead of failing with
  // recognizerUnavailable.
  EXPECT_TRUE(log.contains("Language probe chinese skipped: no recognizer for it on this computer"));
  EXPECT_TRUE(log.contains("Detected content language: english"));
}

// Runs the transcription in a task of its own, so that the test's thread is free to cancel it at a
// chosen moment.
TEST_F(RecordedSpeech, CancellingALongTranscriptionStopsItAndRemovesTheConvertedFile) {
  KELVARA_REQUIRE_FIXTURE(audio, "speech-long.m4a");
  // Once cancelled while converting, once while analysing (after the first progress report).
  for (bool waitForProgress : {false, true}) {
    std::mutex m;
    std::condition_variable cv;
    bool reported = false;
    bool finished = false;
    auto task = platform::spawn([&] {
      // The destructor runs however the task ends, by return or by exception. Without it, a
      // transcription that stopped before its first report would leave the test waiting for ever.
      struct Finish {
        std::mutex& m;
        std::condition_variable& cv;
        bool& finished;
        ~Finish() {
          std::lock_guard lock(m);
          finished = true;
          cv.notify_all();
        }
      } finish{m, cv, finished};
      return SpeechTranscriberASR().transcribe(audio, ContentLanguage::english, [&](double) {
        std::lock_guard lock(m);
        reported = true;
        cv.notify_all();
      });
    });
    if (waitForProgress) {
      std::unique_lock lock(m);
      // Waking on either flag covers both outcomes; the assertion below then tells them apart. The
      // predicate is checked before sleeping, so a report that came earlier is not missed.
      cv.wait(lock, [&] { return reported || finished; });
      ASSERT_TRUE(reported) << "the transcription ended before reporting progress";
    }
    const auto cancelledAt = std::chrono::steady_clock::now();
    task.cancel();
    // Waits for the task to end, so the time recorded below runs from the cancel request until the
    // work has really stopped.
    auto result = task.result();
    // Reported, not asserted: how long the recogniser took to notice.
    RecordProperty(waitForProgress ? "cancel_latency_ms_analysing" : "cancel_latency_ms_converting",
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - cancelledAt)
                                      .count()));
    ASSERT_FALSE(result.ok());
    EXPECT_THROW(std::rethrow_exception(result.error()), CancellationError);
    // Checked as soon as the task has ended: removing the copy belongs to the cancelled call
    // itself and is not left for later.
    EXPECT_TRUE(convertedFiles().empty()) << "converted audio left behind";
    // The clean-up must delete the converted copy but never the caller's own recording.
    EXPECT_TRUE(fs::exists(audio));
  }
}

}  // namespace
}  // namespace kelvara
