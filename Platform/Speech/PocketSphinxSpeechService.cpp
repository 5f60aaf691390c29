#include "Platform/Speech/PocketSphinxSpeechService.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Speech/internal/UtteranceSegmenter.h"

namespace kelvara::platform {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::size_t kIdleDecodersPerModel = 2;
constexpr int kFramesPerSecond = 100;  // the decoder's -frate

// sphinxbase logs through one process-wide stream: switch it off once, before the first decoder
// exists (so no decoder thread can be reading it), and build decoders one at a time.
std::mutex& initMutex() {
  static std::mutex m;
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  return m;
}

std::string modelKey(const SpeechModel& m) {
  return m.acousticModel.string() + '\n' + m.languageModel.string() + '\n' + m.dictionary.string() + '\n' +
         std::to_string(m.sampleRate);
}

// Words the decoder emits that are not speech: sentence markers, silence and fillers.
bool isFiller(std::string_view word) {
  return word.empty() || word.front() == '<' || word.front() == '[' || word.front() == '+';
}

// "read(2)" → "read": the suffix names a pronunciation variant, not a different word.
std::string_view baseWord(std::string_view word) {
  if (word.size() >= 3 && word.back() == ')') {
    const auto open = word.rfind('(');
    if (open != std::string_view::npos && open > 0 && open + 2 < word.size() &&
        std::all_of(word.begin() + static_cast<std::ptrdiff_t>(open) + 1, word.end() - 1,
                    [](char c) { return c >= '0' && c <= '9'; })) {
      return word.substr(0, open);
    }
  }
  return word;
}

// Mono 16-bit PCM at the acoustic model's rate: what the decoder is fed.
SpeechAudioFormat decoderFormat(const SpeechModel& model) {
  return SpeechAudioFormat{model.sampleRate, 1, SpeechSampleFormat::pcmInt16, true};
}

class MissingModelRequest final : public SpeechAssetInstallationRequest {
 public:
  explicit MissingModelRequest(std::string locale) : locale_(std::move(locale)) {}
  void downloadAndInstall() override {
    std::string hint = locale_ == "en_US" ? "install the Debian package pocketsphinx-en-us"
                                          : "place a PocketSphinx model in the folder Kelvara/asr-models/" + locale_ +
                                                " of the application data folder";
    throw SpeechRecognitionError("The speech model for " + locale_ + " is not installed; " + hint +
                                 ". Models are never downloaded.");
  }

 private:
  std::string locale_;
};

}  // namespace

struct PocketSphinxSpeechService::Decoder {
  std::string key;
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  std::int32_t samplesPerFrame = 160;
  double sampleRate = 16000;
  // Cepstral mean normalisation adapts from utterance to utterance; every analysis starts from the
  // model's initial estimate so that a reused decoder gives the same words as a new one.
  std::vector<mfcc_t> initialCepstralMean;

  void resetAdaptation() {
    feat_t* feat = ps_get_feat(ps);
    if (feat != nullptr && feat->cmn_struct != nullptr && !initialCepstralMean.empty()) {
      cmn_live_set(feat->cmn_struct, initialCepstralMean.data());
    }
  }

  ~Decoder() {
    if (ps != nullptr) ps_free(ps);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

PocketSphinxSpeechService::PocketSphinxSpeechService(SpeechModelRegistry registry) : registry_(std::move(registry)) {}

PocketSphinxSpeechService::~PocketSphinxSpeechService() = default;

std::shared_ptr<const SpeechRecognitionService> SpeechRecognitionService::systemDefault() {
  static const std::shared_ptr<const SpeechRecognitionService> instance =
      std::make_shared<PocketSphinxSpeechService>(SpeechModelRegistry::systemDefault());
  return instance;
}

std::optional<std::string> PocketSphinxSpeechService::supportedLocale(std::string_view localeIdentifier) const {
  if (auto model = registry_.installedModel(localeIdentifier)) return model->localeIdentifier;
  return std::nullopt;
}

std::vector<std::string> PocketSphinxSpeechService::installedLocales() const { return registry_.installedLocales(); }

std::unique_ptr<SpeechAssetInstallationRequest> PocketSphinxSpeechService::assetInstallationRequest(
    const std::string& locale) const {
  if (registry_.installedModel(locale)) return nullptr;
  return std::make_unique<MissingModelRequest>(SpeechModelRegistry::normalizedIdentifier(locale));
}

bool PocketSphinxSpeechService::reserve(const std::string&) const {
  // Installed models belong to the system's packages or the user's folder; nothing evicts them.
  return true;
}

std::optional<SpeechAudioFormat> PocketSphinxSpeechService::bestAvailableAudioFormat(const std::string& locale) const {
  auto model = registry_.installedModel(locale);
  if (!model) return std::nullopt;
  return decoderFormat(*model);
}

std::unique_ptr<PocketSphinxSpeechService::Decoder> PocketSphinxSpeechService::acquireDecoder(const SpeechModel& model) const {
  const std::string key = modelKey(model);
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(idle_.begin(), idle_.end(), [&](const auto& d) { return d->key == key; });
    if (it != idle_.end()) {
      auto decoder = std::move(*it);
      idle_.erase(it);
      return decoder;
    }
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->key = key;
  decoder->sampleRate = model.sampleRate;
  decoder->samplesPerFrame = static_cast<std::int32_t>(std::lround(model.sampleRate / kFramesPerSecond));
  const std::string hmm = model.acousticModel.string();
  const std::string lm = model.languageModel.string();
  const std::string dict = model.dictionary.string();
  const std::string rate = std::to_string(static_cast<long>(std::lround(model.sampleRate)));
  // Pruning limits keep the first pass near 0.6× real time on one core with the same accuracy
  // as the defaults on read speech; the flat second pass is off because it runs entirely inside
  // ps_end_utt, where it could not be cancelled. The best-path search gives word posteriors.
  const char* argv[] = {"-hmm",      hmm.c_str(), "-lm",          lm.c_str(), "-dict",    dict.c_str(),
                        "-samprate", rate.c_str(), "-remove_silence", "no",    "-bestpath", "yes",
                        "-fwdflat",  "no",         "-maxhmmpf",   "3000",     "-maxwpf",  "5",
                        "-pl_window", "5",         "-frate",      "100"};
  std::lock_guard lock(initMutex());
  decoder->config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(std::size(argv)), const_cast<char**>(argv), TRUE);
  if (decoder->config == nullptr) throw SpeechRecognitionError("speech recogniser: invalid decoder configuration");
  decoder->ps = ps_init(decoder->config);
  if (decoder->ps == nullptr) {
    throw SpeechRecognitionError("speech recogniser: cannot load the speech model for " + model.localeIdentifier +
                                 " from " + model.acousticModel.string());
  }
  if (feat_t* feat = ps_get_feat(decoder->ps); feat != nullptr && feat->cmn_struct != nullptr) {
    decoder->initialCepstralMean.resize(static_cast<std::size_t>(feat->cmn_struct->veclen));
    cmn_live_get(feat->cmn_struct, decoder->initialCepstralMean.data());
  }
  return decoder;
}

void PocketSphinxSpeechService::releaseDecoder(std::unique_ptr<Decoder> decoder) const {
  std::lock_guard lock(mutex_);
  const auto same = std::count_if(idle_.begin(), idle_.end(), [&](const auto& d) { return d->key == decoder->key; });
  if (static_cast<std::size_t>(same) < kIdleDecodersPerModel) idle_.push_back(std::move(decoder));
}

namespace {

// Feeds one decoder utterance by utterance and turns each into a final result.
class DecoderSink final : public detail::UtteranceSegmenter::Sink {
 public:
  // streamStart: the file frame the segmented stream begins at (mono, so frames are samples).
  DecoderSink(ps_decoder_t* ps, double sampleRate, std::int32_t samplesPerFrame, std::int64_t streamStart,
              const std::function<void(const SpeechResult&)>& onResult)
      : ps_(ps), sampleRate_(sampleRate), samplesPerFrame_(samplesPerFrame), streamStart_(streamStart), onResult_(onResult) {
    pending_.reserve(kChunkFrames * 2);
  }

  void beginUtterance(std::int64_t firstSample) override {
    // A new stream per utterance numbers its frames from 0 (frames count across a stream, which
    // would include only the audio fed so far, not the pauses skipped between utterances).
    if (ps_start_stream(ps_) < 0 || ps_start_utt(ps_) < 0) throw SpeechRecognitionError("speech recogniser: cannot start an utterance");
    firstSample_ = streamStart_ + firstSample;
  }

  void utteranceAudio(std::span<const std::int16_t> samples) override {
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    if (pending_.size() >= kChunkFrames) flush();
  }

  void endUtterance() override {
    flush();
    if (ps_end_utt(ps_) < 0) throw SpeechRecognitionError("speech recogniser: cannot finish an utterance");
    deliver();
  }

 private:
  void flush() {
    if (pending_.empty()) return;
    if (ps_process_raw(ps_, pending_.data(), pending_.size(), FALSE, FALSE) < 0) {
      throw SpeechRecognitionError("speech recogniser: decoding failed");
    }
    pending_.clear();
  }

  double secondsAt(std::int64_t frame) const {
    return static_cast<double>(firstSample_ + frame * samplesPerFrame_) / sampleRate_;
  }

  void deliver() {
    SpeechResult result;
    logmath_t* logmath = ps_get_logmath(ps_);
    for (ps_seg_t* seg = ps_seg_iter(ps_); seg != nullptr; seg = ps_seg_next(seg)) {
      const char* raw = ps_seg_word(seg);
      if (raw == nullptr || isFiller(raw)) continue;
      int startFrame = 0;
      int endFrame = 0;
      ps_seg_frames(seg, &startFrame, &endFrame);
      int32 acoustic = 0;
      int32 language = 0;
      int32 backoff = 0;
      const int32 logPosterior = ps_seg_prob(seg, &acoustic, &language, &backoff);
      // A posterior so small that it underflows is still a posterior: keep it in (0, 1].
      const double confidence = std::clamp(logmath_exp(logmath, logPosterior), 1e-6, 1.0);
      const SpeechTimeRange range{secondsAt(startFrame), secondsAt(static_cast<std::int64_t>(endFrame) + 1)};
      if (!result.runs.empty()) {
        result.runs.push_back({" ", std::nullopt, std::nullopt});
        result.text += ' ';
      } else {
        result.range.start = range.start;
      }
      const std::string word(baseWord(raw));
      result.runs.push_back({word, range, confidence});
      result.text += word;
      result.range.end = range.end;
    }
    if (!result.runs.empty()) onResult_(result);
  }

  ps_decoder_t* ps_;
  double sampleRate_;
  std::int32_t samplesPerFrame_;
  std::int64_t streamStart_;
  const std::function<void(const SpeechResult&)>& onResult_;
  std::vector<std::int16_t> pending_;
  std::int64_t firstSample_ = 0;
};

}  // namespace

void PocketSphinxSpeechService::analyze(SpeechAudioFileReader& file, const std::string& locale,
                                        const AnalysisCallbacks& callbacks) const {
  const auto model = registry_.installedModel(locale);
  if (!model) throw SpeechRecognitionError("speech recogniser: no speech model is installed for " + locale);
  const SpeechAudioFormat wanted = decoderFormat(*model);
  if (file.processingFormat() != wanted) {
    throw SpeechRecognitionError("speech recogniser: audio is " + file.processingFormat().description() +
                                 ", expected " + wanted.description());
  }
  checkCancellation();
  auto decoder = acquireDecoder(*model);
  decoder->resetAdaptation();
  DecoderSink sink(decoder->ps, decoder->sampleRate, decoder->samplesPerFrame, file.framePosition(), callbacks.onResult);
  // On any exception the decoder is freed rather than reused: it may be inside an utterance.
  detail::UtteranceSegmenter segmenter(model->sampleRate, sink);
  std::vector<std::int16_t> chunk(kChunkFrames);
  for (;;) {
    checkCancellation();
    const std::size_t frames = file.read(chunk, kChunkFrames);
    if (frames == 0) break;
    segmenter.push(std::span<const std::int16_t>(chunk.data(), frames));
    if (callbacks.onAudioConsumed) callbacks.onAudioConsumed(static_cast<double>(file.framePosition()) / model->sampleRate);
  }
  checkCancellation();
  segmenter.finish();
  releaseDecoder(std::move(decoder));
}

}  // namespace kelvara::platform
