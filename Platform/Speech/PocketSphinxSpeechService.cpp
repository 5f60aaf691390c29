#include "Platform/Speech/PocketSphinxSpeechService.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "Platform/Concurrency/Concurrency.h"
#include "Platform/Concurrency/OrderedParallelMap.h"
#include "Platform/Speech/internal/PocketSphinxDecoder.h"
#include "Platform/Speech/internal/SpeechPieceCutter.h"
#include "Platform/Speech/internal/UtteranceSegmenter.h"

namespace kelvara::platform {

using detail::PocketSphinxDecoder;

namespace {

constexpr std::size_t kChunkFrames = 4096;
constexpr std::size_t kIdleDecodersPerModel = 2;
// Small enough that the last pieces of a file finish close together on many workers, large
// enough that handing a piece over stays a small share of its work.
constexpr double kDefaultPieceSeconds = 30;
constexpr std::uint64_t kDecoderBytes = 96ull << 20;

// Mono 16-bit PCM at the acoustic model's rate: what the decoder is fed.
SpeechAudioFormat decoderFormat(const SpeechModel& model) {
  return SpeechAudioFormat{model.sampleRate, 1, SpeechSampleFormat::pcmInt16, true};
}

std::size_t defaultWorkers() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  std::size_t byMemory = 1;
  if (pages > 0 && pageSize > 0) {
    byMemory = static_cast<std::size_t>(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 8 /
                                        kDecoderBytes);
  }
  // The decoders are most of a run's memory while it transcribes; past a handful of workers the
  // recogniser is no longer what a run waits for, so they stop at a fixed budget, the decoder
  // that follows the file included.
  const std::size_t byBudget = PocketSphinxSpeechService::decoderMemoryBudget / kDecoderBytes - 1;
  return std::clamp<std::size_t>(std::min({static_cast<std::size_t>(usableProcessorCount()), byMemory, byBudget}), 1, 256);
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

// The decoders one analysis holds: taken from the service (or built) when a worker needs one and
// none is free, handed back to the service when the analysis ends.
class PocketSphinxSpeechService::DecoderLease {
 public:
  DecoderLease(const PocketSphinxSpeechService& service, const SpeechModel& model) : service_(service), model_(model) {}
  ~DecoderLease() {
    for (auto& decoder : free_) service_.releaseDecoder(std::move(decoder), true);
  }
  DecoderLease(const DecoderLease&) = delete;
  DecoderLease& operator=(const DecoderLease&) = delete;

  std::unique_ptr<PocketSphinxDecoder> take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        auto decoder = std::move(free_.back());
        free_.pop_back();
        return decoder;
      }
    }
    return service_.acquireDecoder(model_);
  }
  void give(std::unique_ptr<PocketSphinxDecoder> decoder) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(decoder));
  }
  /// A decoder that failed (it may be inside an utterance): freed, never reused.
  void discard(std::unique_ptr<PocketSphinxDecoder> decoder) { service_.releaseDecoder(std::move(decoder), false); }

 private:
  const PocketSphinxSpeechService& service_;
  const SpeechModel& model_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PocketSphinxDecoder>> free_;
};

PocketSphinxSpeechService::PocketSphinxSpeechService(SpeechModelRegistry registry, Options options)
    : registry_(std::move(registry)),
      workers_(options.workers > 0 ? options.workers : defaultWorkers()),
      pieceSeconds_(options.pieceSeconds > 0 && std::isfinite(options.pieceSeconds) ? options.pieceSeconds
                                                                                      : kDefaultPieceSeconds),
      idleCache_(registerIdleCache([this] { releaseIdleDecoders(); })) {}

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

PocketSphinxSpeechService::Statistics PocketSphinxSpeechService::statistics() const {
  std::lock_guard lock(mutex_);
  Statistics s = statistics_;
  s.idleDecoders = idle_.size();
  return s;
}

void PocketSphinxSpeechService::releaseIdleDecoders() const {
  std::vector<std::unique_ptr<PocketSphinxDecoder>> freed;
  {
    std::lock_guard lock(mutex_);
    freed.swap(idle_);
  }
  freed.clear();  // outside the lock: freeing a decoder takes a while
}

std::unique_ptr<PocketSphinxDecoder> PocketSphinxSpeechService::acquireDecoder(const SpeechModel& model) const {
  const std::string key = PocketSphinxDecoder::modelKey(model);
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(idle_.begin(), idle_.end(), [&](const auto& d) { return d->key() == key; });
    if (it != idle_.end()) {
      auto decoder = std::move(*it);
      idle_.erase(it);
      statistics_.peakDecodersInUse = std::max(statistics_.peakDecodersInUse, ++statistics_.decodersInUse);
      return decoder;
    }
  }
  auto decoder = std::make_unique<PocketSphinxDecoder>(model);
  std::lock_guard lock(mutex_);
  ++statistics_.decodersBuilt;
  statistics_.peakDecodersInUse = std::max(statistics_.peakDecodersInUse, ++statistics_.decodersInUse);
  return decoder;
}

void PocketSphinxSpeechService::releaseDecoder(std::unique_ptr<PocketSphinxDecoder> decoder, bool reusable) const {
  {
    std::lock_guard lock(mutex_);
    --statistics_.decodersInUse;
    const auto same =
        std::count_if(idle_.begin(), idle_.end(), [&](const auto& d) { return d->key() == decoder->key(); });
    if (reusable && static_cast<std::size_t>(same) < kIdleDecodersPerModel) {
      idle_.push_back(std::move(decoder));
      return;
    }
  }
  decoder.reset();  // outside the lock: freeing a decoder takes a while
}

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
  // The decoders freed at the end (all but the idle ones) are most of what the process holds.
  struct ReturnFreedMemory {
    ~ReturnFreedMemory() { returnFreedMemory(); }
  } returnFreed;
  analyzeInPieces(file, *model, callbacks);
}

void PocketSphinxSpeechService::analyzeInPieces(SpeechAudioFileReader& file, const SpeechModel& model,
                                                const AnalysisCallbacks& callbacks) const {
  const double rate = model.sampleRate;
  const std::int64_t streamStart = file.framePosition();
  detail::SpeechPieceCutter cutter(std::llround(pieceSeconds_ * rate));
  detail::UtteranceSegmenter segmenter(rate, cutter);
  std::vector<std::int16_t> chunk(kChunkFrames);
  bool ended = false;
  DecoderLease decoders(*this, model);

  // With several workers, a decoder on this thread follows the adaptation through the whole file
  // (front end only, about 3 % of recognising), so that every piece starts exactly where one
  // pass would be at its first utterance. It is needed from the second piece on.
  struct Follower {
    DecoderLease& lease;
    std::unique_ptr<PocketSphinxDecoder> decoder;
    std::vector<std::shared_ptr<const detail::SpeechPiece::Utterance>> behind;  // heard by one pass, not yet by it
    ~Follower() {
      if (decoder) lease.give(std::move(decoder));
    }
    std::shared_ptr<const detail::SpeechPiece::Adaptation> catchUp() {
      if (!decoder) {
        decoder = lease.take();
        decoder->resetAdaptation();
      }
      try {
        decoder->adaptTo(behind);
      } catch (...) {
        lease.discard(std::move(decoder));
        throw;
      }
      behind.clear();
      return std::make_shared<const detail::SpeechPiece::Adaptation>(decoder->adaptation());
    }
  } follower{decoders, nullptr, {}};
  const bool parallel = workers_ > 1;

  // The segmentation runs here, over the whole file in order, exactly as in one pass.
  auto produce = [&]() -> std::optional<detail::SpeechPiece> {
    for (;;) {
      if (auto piece = cutter.take()) {
        if (parallel) {
          if (piece->index > 0) piece->adaptation = follower.catchUp();
          follower.behind = piece->utterances;
        }
        return piece;
      }
      if (ended) return std::nullopt;
      checkCancellation();
      const std::size_t frames = file.read(chunk, kChunkFrames);
      if (frames == 0) {
        segmenter.finish();
        cutter.finish();
        ended = true;
        continue;
      }
      segmenter.push(std::span<const std::int16_t>(chunk.data(), frames));
    }
  };

  struct Recognised {
    std::vector<SpeechResult> results;
    std::int64_t end = 0;
  };
  // One worker: one decoder takes the pieces one after another, adapting on as one pass does.
  auto recognise = [&](detail::SpeechPiece&& piece) -> Recognised {
    // A piece a worker starts once the analysis is cancelled ends here, before a decoder is
    // taken for it: the cancelled pieces' decoders are discarded, so taking one would build it.
    checkCancellation();
    auto decoder = decoders.take();
    Recognised out;
    out.end = piece.end;
    try {
      if (piece.adaptation) {
        decoder->setAdaptation(*piece.adaptation);
      } else if (piece.index == 0) {
        decoder->resetAdaptation();
      }
      decoder->recognise(piece.utterances, streamStart, [&](SpeechResult&& r) { out.results.push_back(std::move(r)); });
    } catch (...) {
      decoders.discard(std::move(decoder));
      throw;
    }
    decoders.give(std::move(decoder));
    return out;
  };
  auto deliver = [&](Recognised&& piece) {
    for (const auto& result : piece.results) callbacks.onResult(result);
    if (callbacks.onAudioConsumed) callbacks.onAudioConsumed(static_cast<double>(streamStart + piece.end) / rate);
  };

  OrderedParallelMapOptions options;
  options.workers = workers_;
  orderedParallelMap(options, produce, recognise, deliver);
  if (callbacks.onAudioConsumed) callbacks.onAudioConsumed(static_cast<double>(file.framePosition()) / rate);
  // A cancellation seen by the last delivery (the whole file may have been read before any piece
  // was delivered) ends the analysis as cancelled, not as a success.
  checkCancellation();
}

}  // namespace kelvara::platform
