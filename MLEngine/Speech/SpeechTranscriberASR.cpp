/*
 * Turns an audio file into timed transcript segments by way of a speech recognition service.
 * transcribe() settles locale, model and audio format first, because convertForAnalysis() needs
 * the negotiated format and the time limit needs the length of the file actually analysed.
 * analyze() then collects the recogniser's final results in one child task while a timer runs in
 * another. The path returned by convertForAnalysis() also decides ownership: if it equals the
 * source path nothing is deleted, otherwise transcribe() must remove the file, and
 * ConvertedFileGuard carries that duty across exceptions.
 */
#include "MLEngine/Speech/SpeechTranscriberASR.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <system_error>

#include "MLEngine/Speech/ASRError.h"
#include "MLEngine/Transcript/internal/TranscriptText.h"
#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Errors/Errors.h"
#include "Platform/Files/Files.h"
#include "Platform/Media/AudioReader.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "SharedModels/KelvaraLog.h"

namespace kelvara {

namespace fs = std::filesystem;
using platform::SpeechAudioFormat;
using platform::SpeechAudioFileReader;
using platform::SpeechAudioFileWriter;
using platform::SpeechResult;
using platform::SpeechSampleFormat;

namespace {

constexpr std::int64_t kChunkFrames = 4096;
constexpr double kMinimumProgressStep = 0.01;

// Removes the converted file on every way out; never the source.
class ConvertedFileGuard {
 public:
  ConvertedFileGuard(fs::path analysed, fs::path source) : analysed_(std::move(analysed)), source_(std::move(source)) {}
  ~ConvertedFileGuard() { remove(); }
  ConvertedFileGuard(const ConvertedFileGuard&) = delete;
  ConvertedFileGuard& operator=(const ConvertedFileGuard&) = delete;
  // Clearing the path makes a second call do nothing, so an explicit remove() and the destructor
  // can both run. The error_code overload keeps a failed deletion from throwing out of a noexcept
  // function, which would end the program.
  void remove() noexcept {
    if (analysed_.empty() || analysed_ == source_) return;
    std::error_code ignored;
    fs::remove(analysed_, ignored);
    analysed_.clear();
  }
  /// Keeps the file (its new owner removes it).
  void release() noexcept { analysed_.clear(); }

 private:
  fs::path analysed_;
  fs::path source_;
};

// Plain mean over the runs that carry a confidence, not weighted by run length. A run without one
// is left out rather than counted as 0, so 0.8, none and 0.6 give 0.7.
std::optional<double> averageConfidence(const SpeechResult& result) {
  double sum = 0;
  int count = 0;
  for (const auto& run : result.runs) {
    if (run.confidence) {
      sum += *run.confidence;
      ++count;
    }
  }
  if (count == 0) return std::nullopt;
  return sum / count;
}

// Runs that are untimed, blank or do not end after they start are dropped, so the tokens can cover
// less than the segment's text and the list can be empty.
std::vector<TranscriptToken> tokens(const SpeechResult& result) {
  std::vector<TranscriptToken> out;
  for (const auto& run : result.runs) {
    if (!run.audioTimeRange) continue;
    std::string text = transcript_text::trimSpacesAndTabs(run.text);
    if (text.empty()) continue;
    const double start = run.audioTimeRange->start;
    const double end = run.audioTimeRange->end;
    if (end > start) out.push_back({std::move(text), start, end});
  }
  return out;
}

// The output format the media decoder can produce for the recogniser's format, if any.
std::optional<platform::AudioFormat> decoderFormat(const SpeechAudioFormat& target) {
  if (target.commonFormat != SpeechSampleFormat::pcmInt16 || !target.isInterleaved) return std::nullopt;
  // Written as a negated range so that NaN is refused too. A rate such as 22050.5 is refused
  // because the cast to int below would silently change it.
  if (!(target.sampleRate >= 1000 && target.sampleRate <= 384000) || target.sampleRate != std::floor(target.sampleRate))
    return std::nullopt;
  if (target.channelCount < 1 || target.channelCount > 8) return std::nullopt;
  return platform::AudioFormat{static_cast<int>(target.sampleRate), target.channelCount, platform::SampleFormat::s16};
}

}  // namespace

SpeechTranscriberASR::SpeechTranscriberASR() : SpeechTranscriberASR(platform::SpeechRecognitionService::systemDefault()) {}

SpeechTranscriberASR::SpeechTranscriberASR(std::shared_ptr<const platform::SpeechRecognitionService> service,
                                           TimeLimitWait timeLimitWait)
    : service_(std::move(service)), timeLimitWait_(std::move(timeLimitWait)) {
  // Calling an empty std::function throws std::bad_function_call, so an omitted argument is
  // replaced before the timer task can use it.
  if (!timeLimitWait_) timeLimitWait_ = [](std::chrono::seconds limit) { platform::sleepFor(limit); };
}

std::string_view SpeechTranscriberASR::localeIdentifier(ContentLanguage language) {
  switch (language) {
    case ContentLanguage::english: return "en_US";
    case ContentLanguage::chinese: return "zh_CN";
    case ContentLanguage::traditionalChinese: return "zh_TW";
    case ContentLanguage::japanese: return "ja_JP";
    case ContentLanguage::korean: return "ko_KR";
  }
  return "en_US";
}

std::int64_t SpeechTranscriberASR::timeLimitSeconds(double durationSeconds) {
  // A 10.5 s file gets 3 × 10.5 + 60 = 91.5, floored to 91 s. The finite check has to precede the
  // cast, since converting NaN or infinity to an integer is undefined.
  const double limit = 3 * durationSeconds + 60;
  if (!std::isfinite(limit) || durationSeconds < 0) return 60;
  return static_cast<std::int64_t>(std::floor(limit));
}

std::string SpeechTranscriberASR::supportedLocale(ContentLanguage language) const {
  auto locale = service_->supportedLocale(localeIdentifier(language));
  if (!locale) throw ASRError::recognizerUnavailable(language);
  return *locale;
}

void SpeechTranscriberASR::ensureModelInstalled(ContentLanguage language) const {
  installModel(supportedLocale(language), language);
}

void SpeechTranscriberASR::installModel(const std::string& locale, ContentLanguage language) const {
  const auto installed = service_->installedLocales();
  const auto& log = KelvaraLog::mlEngine();
  // The match is on the exact string, so the service must spell a locale the same way in both
  // lists or an installed model looks absent.
  if (std::find(installed.begin(), installed.end(), locale) == installed.end()) {
    const std::string raw(toRaw(language));
    log.info("Downloading speech model for %{public}s\u2026", raw);
    // Without a request the code goes straight on to the reservation. An exception from the
    // download ends the call, unlike one from reserve().
    if (auto request = service_->assetInstallationRequest(locale)) {
      request->downloadAndInstall();
      log.info("Speech model downloaded for %{public}s", raw);
    }
  }
  try {
    service_->reserve(locale);
  } catch (const std::exception& e) {
    log.error("Locale reservation failed for %{public}s: %{public}s \u2014 proceeding unreserved", locale,
              platform::localizedDescription(e));
  }
}

fs::path SpeechTranscriberASR::convertForAnalysis(const fs::path& audioURL, const SpeechAudioFormat& format) const {
  // Audio the recogniser reads directly and that already has its format is analysed in place.
  try {
    SpeechAudioFileReader direct(audioURL);
    // Returning the very path that was passed in is what later stops the guard in transcribe()
    // from deleting the source.
    if (direct.processingFormat() == format) return audioURL;
  } catch (const platform::SpeechAudioFileError&) {
    // Not a 16-bit PCM file: it goes through the general decoder below.
  }

  // Opening the source: its errors (missing track, not a media file, unreadable) pass unchanged.
  const platform::AssetInfo source = platform::probeAsset(audioURL, currentStopToken());
  if (source.audioTracks.empty()) {
    throw platform::MediaError(platform::MediaError::Kind::noAudioTrack, "audio conversion", 0, audioURL.string());
  }
  const double sourceRate = source.audioTracks.front().sampleRate;
  KelvaraLog::mlEngine().info("Converting audio: %fHz \u2192 %fHz", sourceRate, format.sampleRate);

  const fs::path converted =
      platform::files::temporaryDirectory() / ("asr-" + Uuid::random().uuidString() + ".caf");
  SpeechAudioFileWriter writer(converted, format);
  // From here until release(), an exception, be it the format failure just below or a
  // cancellation, deletes the partly written file.
  ConvertedFileGuard cleanup(converted, audioURL);

  const auto output = decoderFormat(format);
  // The negated comparison also catches NaN, and it keeps a zero rate out of the division that
  // sizes the chunks.
  if (!output || !(sourceRate > 0)) throw ASRError::audioFormatNegotiationFailed();
  // One output chunk holds about one 4096-frame chunk of the source (plus resampler slack).
  const auto capacity = std::max<std::int64_t>(
      1024, static_cast<std::int64_t>(std::ceil(format.sampleRate * kChunkFrames / sourceRate)) + 512);
  // From 48000 Hz to 16000 Hz the capacity is 1366 + 512 = 1878 frames. From 192000 Hz it would be
  // 342 + 512 = 854, which the lower bound raises to 1024.
  platform::AudioReader reader(audioURL, {*output, std::nullopt, static_cast<int>(capacity)}, currentStopToken());
  while (auto chunk = reader.read()) {
    checkCancellation();
    writer.write(chunk->s16());
  }
  // Catches a cancellation that arrived after the loop's last check, so an interrupted conversion
  // is not returned as a complete one.
  checkCancellation();
  writer.finish();
  // Released only after finish() has succeeded; if finish() throws, the guard still deletes the
  // file. From here the caller owns it.
  cleanup.release();
  return converted;
}

std::vector<TranscriptSegment> SpeechTranscriberASR::transcribe(const fs::path& audioURL, ContentLanguage language,
                                                                const ProgressHandler& progress) const {
  // With the error_code overload, a path that cannot be examined is reported as audioFileNotFound
  // instead of raising a filesystem_error.
  std::error_code ec;
  if (!fs::exists(audioURL, ec)) throw ASRError::audioFileNotFound();
  const std::string locale = supportedLocale(language);
  installModel(locale, language);
  const auto format = service_->bestAvailableAudioFormat(locale);
  if (!format) throw ASRError::audioFormatNegotiationFailed();

  const fs::path analysed = convertForAnalysis(audioURL, *format);
  ConvertedFileGuard cleanup(analysed, audioURL);
  // Shared so that the analysis task's copy of the pointer keeps the reader alive for as long as
  // the task holds it.
  auto file = std::make_shared<SpeechAudioFileReader>(analysed);
  const double duration = static_cast<double>(file->length()) / file->processingFormat().sampleRate;
  const auto& log = KelvaraLog::mlEngine();
  const std::string raw(toRaw(language));
  log.info("Starting transcription: %.*fs, language=%{public}s", 1, duration, raw);
  const std::int64_t limit = timeLimitSeconds(duration);

  std::vector<TranscriptSegment> segments;
  {
    platform::TaskGroup<std::vector<TranscriptSegment>> group;
    group.addTask([this, file, locale, duration, progress] { return analyze(*file, locale, duration, progress); });
    // This child never yields segments: it ends by throwing, either from the wait or with the
    // timeout. The return type is spelled out because a body without a return statement would be
    // deduced as void.
    group.addTask([this, limit]() -> std::vector<TranscriptSegment> {
      timeLimitWait_(std::chrono::seconds(limit));
      throw ASRError::transcriptionTimedOut();
    });
    auto first = group.next();
    // Comes before the result is unpacked, so the losing task has already been told to stop when
    // the block is left, whether normally or by an exception.
    group.cancelAll();
    // Leaving the block waits for the other child to stop.
    segments = std::move(*first).get();
  }
  // Both tasks have ended by now, so the file is no longer being analysed. If the block threw
  // instead, the guard's destructor does this.
  cleanup.remove();

  if (segments.empty()) throw ASRError::noSpeechDetected();
  log.info("Transcription complete: %ld segments", static_cast<long>(segments.size()));
  return segments;
}

std::vector<TranscriptSegment> SpeechTranscriberASR::analyze(SpeechAudioFileReader& file, const std::string& locale,
                                                             double duration, const ProgressHandler& progress) const {
  std::vector<TranscriptSegment> segments;
  // Starting below zero lets the first accepted result report its progress even when its fraction
  // is 0.
  double lastReported = -1.0;
  // The callback changes these locals by reference and without a lock, so the service must call it
  // one result at a time and not after analyze() has returned.
  service_->analyze(file, locale, {[&](const SpeechResult& result) {
                                     if (!result.isFinal) return;
                                     std::string text = transcript_text::trimSpacesAndTabs(result.text);
                                     if (text.empty()) return;
                                     TranscriptSegment segment;
                                     segment.id = Uuid::random();
                                     segment.startTime = result.range.start;
                                     segment.endTime = result.range.end;
                                     segment.text = std::move(text);
                                     segment.confidence = averageConfidence(result);
                                     segment.tokens = tokens(result);
                                     segments.push_back(std::move(segment));
                                     // Capped because a result's end time can lie past the
                                     // measured duration.
                                     const double fraction = std::min(1.0, segments.back().endTime / duration);
                                     // lastReported moves only when a step is large enough, so
                                     // small advances add up: after 0.500, a result at 0.505 is
                                     // held back and one at 0.520 is reported. A fraction that
                                     // falls back is not reported.
                                     if (fraction - lastReported >= kMinimumProgressStep) {
                                       if (progress) progress(fraction);
                                       lastReported = fraction;
                                     }
                                   },
                                   nullptr});
  return segments;
}

}  // namespace kelvara
