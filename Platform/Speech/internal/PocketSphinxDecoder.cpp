#include "Platform/Speech/internal/PocketSphinxDecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <type_traits>

#include "Platform/Concurrency/Concurrency.h"

namespace kelvara::platform::detail {

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr int kFramesPerSecond = 100;  // the decoder's -frate
constexpr const char* kAdaptationSearch = "adaptation";
// The grammar of the adaptation search: one short word, so the search has next to nothing to do
// and the front end all of it. (Built directly: the library's grammar parser leaks.)
constexpr const char* kAdaptationWord = "a";

bool addAdaptationSearch(ps_decoder_t* ps) {
  fsg_model_t* fsg = fsg_model_init(kAdaptationSearch, ps_get_logmath(ps), 1.0f, 2);
  if (fsg == nullptr) return false;
  const int word = fsg_model_word_add(fsg, kAdaptationWord);
  fsg_model_trans_add(fsg, 0, 1, 0, word);
  fsg->start_state = 0;
  fsg->final_state = 1;
  const bool added = word >= 0 && ps_set_fsg(ps, kAdaptationSearch, fsg) >= 0;
  fsg_model_free(fsg);  // the search keeps its own reference
  return added;
}

// sphinxbase logs through one process-wide stream: switch it off once, before the first decoder
// exists (so no decoder thread can be reading it), and build decoders one at a time (ps_init
// sets the process-wide debug level).
std::mutex& initMutex() {
  static std::mutex m;
  static std::once_flag quiet;
  std::call_once(quiet, [] { err_set_logfp(nullptr); });
  return m;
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

}  // namespace

struct PocketSphinxDecoder::Library {
  cmd_ln_t* config = nullptr;
  ps_decoder_t* ps = nullptr;
  // Cepstral mean normalisation adapts from utterance to utterance; resetAdaptation() returns to
  // the model's initial estimate so that a reused decoder gives the same words as a new one.
  std::vector<mfcc_t> initialCepstralMean;
  std::string mainSearch;  // the language-model search

  cmn_t* cmn() const {
    feat_t* feat = ps_get_feat(ps);
    return feat != nullptr ? feat->cmn_struct : nullptr;
  }

  ~Library() {
    if (ps != nullptr) ps_free(ps);
    if (config != nullptr) cmd_ln_free_r(config);
  }
};

std::string PocketSphinxDecoder::modelKey(const SpeechModel& m) {
  return m.acousticModel.string() + '\n' + m.languageModel.string() + '\n' + m.dictionary.string() + '\n' +
         std::to_string(m.sampleRate);
}

PocketSphinxDecoder::PocketSphinxDecoder(const SpeechModel& model)
    : key_(modelKey(model)), lib_(std::make_unique<Library>()), sampleRate_(model.sampleRate) {
  samplesPerFrame_ = static_cast<std::int32_t>(std::lround(model.sampleRate / kFramesPerSecond));
  pending_.reserve(kChunkFrames * 2);
  const std::string hmm = model.acousticModel.string();
  const std::string lm = model.languageModel.string();
  const std::string dict = model.dictionary.string();
  const std::string rate = std::to_string(static_cast<long>(std::lround(model.sampleRate)));
  // Pruning limits keep the first pass near 0.6× real time on one core with the same accuracy
  // as the defaults on read speech; the flat second pass is off because it runs entirely inside
  // ps_end_utt, where it could not be cancelled. The best-path search gives word posteriors.
  // Word exits are not capped per frame (-maxwpf -1): the lattice the best path is searched in
  // must end at the best word exit of the last frame, and the library picks that exit among the
  // capped ones too, then finds no lattice node for it and drops the whole utterance. An
  // utterance that ends after a long pause has </s> far ahead there; one ended after a short
  // pause or at the length limit often has it, or its best word, capped away (about 1 in 4 of
  // those with a cap of 5 words a frame, still some with 20). The cap saved about 4 % of the time.
  const char* argv[] = {"-hmm",      hmm.c_str(), "-lm",          lm.c_str(), "-dict",    dict.c_str(),
                        "-samprate", rate.c_str(), "-remove_silence", "no",    "-bestpath", "yes",
                        "-fwdflat",  "no",         "-maxhmmpf",   "3000",     "-maxwpf",  "-1",
                        "-pl_window", "5",         "-frate",      "100"};
  std::lock_guard lock(initMutex());
  lib_->config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(std::size(argv)), const_cast<char**>(argv), TRUE);
  if (lib_->config == nullptr) throw SpeechRecognitionError("speech recogniser: invalid decoder configuration");
  lib_->ps = ps_init(lib_->config);
  if (lib_->ps == nullptr) {
    throw SpeechRecognitionError("speech recogniser: cannot load the speech model for " + model.localeIdentifier +
                                 " from " + model.acousticModel.string());
  }
  lib_->initialCepstralMean = adaptation().mean;
  // The language-model search is the only one so far. (Its name is looked up with an iterator
  // that is freed here: ps_get_search leaks one.)
  if (ps_search_iter_t* it = ps_search_iter(lib_->ps)) {
    lib_->mainSearch = ps_search_iter_val(it);
    ps_search_iter_free(it);
  }
  if (lib_->mainSearch.empty()) throw SpeechRecognitionError("speech recogniser: the decoder has no language-model search");
  if (!addAdaptationSearch(lib_->ps) ||
      ps_set_search(lib_->ps, lib_->mainSearch.c_str()) < 0) {
    throw SpeechRecognitionError("speech recogniser: cannot prepare the decoder's adaptation search");
  }
}

PocketSphinxDecoder::~PocketSphinxDecoder() = default;

static_assert(std::is_same_v<mfcc_t, float>, "the library is built with floating-point features");

SpeechPiece::Adaptation PocketSphinxDecoder::adaptation() const {
  SpeechPiece::Adaptation out;
  const cmn_t* cmn = lib_->cmn();
  if (cmn == nullptr || cmn->cmn_mean == nullptr || cmn->sum == nullptr) return out;
  const auto n = static_cast<std::size_t>(cmn->veclen);
  out.mean.assign(cmn->cmn_mean, cmn->cmn_mean + n);
  out.sum.assign(cmn->sum, cmn->sum + n);
  out.frames = cmn->nframe;
  return out;
}

void PocketSphinxDecoder::setAdaptation(const SpeechPiece::Adaptation& adaptation) {
  // The whole state, not cmn_live_set(): that one restarts the running sum from the mean, so the
  // next updates would differ from those of the decoder the state came from.
  cmn_t* cmn = lib_->cmn();
  if (cmn == nullptr || cmn->cmn_mean == nullptr || cmn->sum == nullptr) return;
  const auto n = static_cast<std::size_t>(cmn->veclen);
  if (adaptation.mean.size() != n || adaptation.sum.size() != n) {
    throw SpeechRecognitionError("speech recogniser: adaptation of a different model");
  }
  std::copy(adaptation.mean.begin(), adaptation.mean.end(), cmn->cmn_mean);
  std::copy(adaptation.sum.begin(), adaptation.sum.end(), cmn->sum);
  cmn->nframe = adaptation.frames;
}

void PocketSphinxDecoder::resetAdaptation() {
  // The initial estimate counts as a few seconds of audio already heard (cmn_live_set), so the
  // first utterance moves it part of the way; a decoder as built gives its first utterance no
  // say until it ends, and loses the first phrase of a recording unlike the model's.
  cmn_t* cmn = lib_->cmn();
  if (cmn != nullptr && !lib_->initialCepstralMean.empty()) cmn_live_set(cmn, lib_->initialCepstralMean.data());
}

void PocketSphinxDecoder::adaptTo(std::span<const std::shared_ptr<const SpeechPiece::Utterance>> utterances) {
  if (utterances.empty()) return;
  // The cepstral mean moves on inside the library's acoustic front end, in steps that depend on
  // how its buffers fill and drain; running the utterances through that same front end is the
  // only way to end up where recognising them would. The one-word grammar makes the search
  // itself nearly free.
  if (ps_set_search(lib_->ps, kAdaptationSearch) < 0) throw SpeechRecognitionError("speech recogniser: cannot adapt");
  try {
    for (const auto& utterance : utterances) feed(*utterance, 0);
  } catch (...) {
    ps_set_search(lib_->ps, lib_->mainSearch.c_str());
    throw;
  }
  if (ps_set_search(lib_->ps, lib_->mainSearch.c_str()) < 0) throw SpeechRecognitionError("speech recogniser: cannot adapt");
}

void PocketSphinxDecoder::beginUtterance(std::int64_t firstFileFrame) {
  // A new stream per utterance numbers its frames from 0 (frames count across a stream, which
  // would include only the audio fed so far, not the pauses skipped between utterances).
  if (ps_start_stream(lib_->ps) < 0 || ps_start_utt(lib_->ps) < 0) {
    throw SpeechRecognitionError("speech recogniser: cannot start an utterance");
  }
  firstFrame_ = firstFileFrame;
  pending_.clear();
}

void PocketSphinxDecoder::utteranceAudio(std::span<const std::int16_t> samples) {
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  if (pending_.size() >= kChunkFrames) flush();
}

void PocketSphinxDecoder::flush() {
  if (pending_.empty()) return;
  if (ps_process_raw(lib_->ps, pending_.data(), pending_.size(), FALSE, FALSE) < 0) {
    throw SpeechRecognitionError("speech recogniser: decoding failed");
  }
  pending_.clear();
}

double PocketSphinxDecoder::secondsAt(std::int64_t frame) const {
  return static_cast<double>(firstFrame_ + frame * samplesPerFrame_) / sampleRate_;
}

std::optional<SpeechResult> PocketSphinxDecoder::result() {
  SpeechResult result;
  logmath_t* logmath = ps_get_logmath(lib_->ps);
  for (ps_seg_t* seg = ps_seg_iter(lib_->ps); seg != nullptr; seg = ps_seg_next(seg)) {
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
  if (result.runs.empty()) return std::nullopt;
  return result;
}

void PocketSphinxDecoder::feed(const SpeechPiece::Utterance& utterance, std::int64_t streamStart) {
  checkCancellation();
  beginUtterance(streamStart + utterance.firstSample);
  // Frame by frame, as the segmenter hands audio over, so that the library gets the same chunks
  // as when it recognises a stream directly (its adaptation depends on them).
  std::span<const std::int16_t> rest(utterance.samples);
  const auto frame = static_cast<std::size_t>(samplesPerFrame_);
  try {
    while (!rest.empty()) {
      const std::size_t n = std::min(rest.size(), frame);
      if (pending_.size() + n >= kChunkFrames) checkCancellation();
      utteranceAudio(rest.first(n));
      rest = rest.subspan(n);
    }
    flush();
  } catch (...) {
    // Closing the utterance releases what the search holds for it (freeing a decoder inside an
    // utterance leaks the grammar search's lists).
    pending_.clear();
    ps_end_utt(lib_->ps);
    throw;
  }
  if (ps_end_utt(lib_->ps) < 0) throw SpeechRecognitionError("speech recogniser: cannot finish an utterance");
}

void PocketSphinxDecoder::recognise(std::span<const std::shared_ptr<const SpeechPiece::Utterance>> utterances,
                                    std::int64_t streamStart, const std::function<void(SpeechResult&&)>& onResult) {
  for (const auto& utterance : utterances) {
    feed(*utterance, streamStart);
    if (auto r = result()) onResult(std::move(*r));
  }
}

}  // namespace kelvara::platform::detail
