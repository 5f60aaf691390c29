#pragma once
// Shared pieces of the caption, enhancement and re-render tests: a real language-model client
// against the stand-in with short time limits, a counting wrapper around it, and small timed
// transcripts. Tests only.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "MLEngine/Cloud/LLMServiceClient.h"
#include "MLEngine/LLMServiceProviding.h"
#include "PipelineKit/tests/CloudSession.h"
#include "PipelineKit/tests/PassTestSupport.h"
#include "Platform/Json/Json.h"

namespace kelvara::testing {

/// The client with time limits short enough for the time-out cases (the hook and punctuation
/// endpoints wait `timeout` for an answer; a failed attempt is retried after 10 ms).
inline std::shared_ptr<LLMServiceClient> fastClient(const CloudSession& cloud,
                                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(1500)) {
  LLMServiceClient::Timing timing;
  timing.timeouts.generateHooks = timeout;
  timing.timeouts.restorePunctuation = timeout;
  timing.retryDelay = std::chrono::milliseconds(10);
  return std::make_shared<LLMServiceClient>(cloud.server.baseURL(), cloud.registration, timing);
}

/// Passes every call through and counts the configuration checks and the punctuation and hook
/// calls.
class CountingService final : public LLMServiceProviding {
 public:
  explicit CountingService(std::shared_ptr<LLMServiceProviding> inner) : inner_(std::move(inner)) {}
  mutable std::atomic<int> configurationChecks{0};
  std::atomic<int> punctuationCalls{0};
  std::atomic<int> hookCalls{0};

  std::vector<ScanEnvelope> scan(const std::vector<CurateSegment>& s, ContentLanguage l, double d, double m,
                                 const std::optional<std::string>& id) override {
    return inner_->scan(s, l, d, m, id);
  }
  std::vector<RankedClipId> reduce(const std::vector<ReduceCandidate>& c, std::int64_t k,
                                   const std::optional<std::string>& id) override {
    return inner_->reduce(c, k, id);
  }
  std::vector<CurateClip> trim(const std::vector<TrimInputClip>& c, ContentLanguage l, double m,
                               const std::optional<std::string>& id) override {
    return inner_->trim(c, l, m, id);
  }
  std::vector<RankedClipId> rank(const std::vector<RankSummary>& c, const std::optional<std::string>& id) override {
    return inner_->rank(c, id);
  }
  std::vector<LLMHookResult> generateHooks(const std::vector<LLMHookInput>& c, const std::optional<std::string>& id) override {
    ++hookCalls;
    return inner_->generateHooks(c, id);
  }
  LLMRestorePunctBatch restorePunctuation(const std::vector<LLMRestorePunctInput>& c,
                                          const std::optional<std::string>& id) override {
    ++punctuationCalls;
    return inner_->restorePunctuation(c, id);
  }
  std::int64_t quote(double d) override { return inner_->quote(d); }
  void releaseJob(const std::string& id) override { inner_->releaseJob(id); }
  bool isConfigured() const override {
    ++configurationChecks;
    return inner_->isConfigured();
  }

 private:
  std::shared_ptr<LLMServiceProviding> inner_;
};

/// A segment of `words` (blank-separated) spoken from `start`, one word every `step` seconds.
inline TranscriptSegment spoken(double start, const std::string& words, double step = 0.5) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < words.size();) {
    while (i < words.size() && words[i] == ' ') ++i;
    if (i < words.size()) ++count;
    while (i < words.size() && words[i] != ' ') ++i;
  }
  return segment(start, start + step * static_cast<double>(count), words);
}

/// The words of a text (blank-separated), lower-cased, without punctuation: what a caption
/// line says, compared with what was spoken.
inline std::vector<std::string> plainWords(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) >= 0x80)) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

/// The entries of the stand-in's request log for a path, with their parsed bodies.
inline std::vector<platform::Json> requestBodies(const standin::StandinProcess& server, const std::string& path) {
  std::vector<platform::Json> out;
  for (const auto& r : server.requests(path)) out.push_back(platform::json::parse(r.at("body").get<std::string>()));
  return out;
}

/// A header of a logged request (first of that name, any letter case), or "".
inline std::string loggedHeader(const platform::Json& logged, const std::string& name) {
  for (const auto& h : logged.at("headers")) {
    const auto key = h.at(0).get<std::string>();
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return h.at(1).get<std::string>();
    }
  }
  return "";
}

}  // namespace kelvara::testing
