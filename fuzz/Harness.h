#pragma once
// Fuzzing harnesses: one entry function per reader of outside input (service answers, stored
// documents and database columns, audio files, media files).
//
// Contract of every entry: it hands the bytes to the reader under test the way the application
// does, and returns 0 when the reader behaved as its header promises: a value, or one of its
// documented errors (which the entry catches). Anything else is a finding and is left to show:
// an undocumented exception escapes the entry, a broken invariant aborts with a message on
// stderr, and memory errors, leaks and undefined behaviour are reported by the sanitizers.
//
// The same entries serve two drivers: a libFuzzer executable per harness (fuzz/FuzzMain.cpp,
// clang only) and the corpus replay test (fuzz/tests), which runs every committed corpus file
// through its harness in the ordinary test build.
//
// Entries are called from one thread at a time. The media and audio-file entries write the
// input to a private scratch folder of the process (removed at exit), since their readers take
// paths.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kelvara::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

struct Harness {
  std::string_view name;  ///< also the folder of its corpus: fuzz/corpus/<name>
  Entry entry;
};

/// Every harness, in a fixed order.
std::span<const Harness> allHarnesses();

// Service answers (MLEngine/Cloud wire formats, MLEngine/Account records).
int fuzzCurateAnswers(const std::uint8_t* data, std::size_t size);
int fuzzEnhancementAnswers(const std::uint8_t* data, std::size_t size);
int fuzzAccountRecords(const std::uint8_t* data, std::size_t size);
// Stored documents (SharedModels documents and database columns, bookmarks, the artifact store).
int fuzzStoredDocuments(const std::uint8_t* data, std::size_t size);
int fuzzJsonColumns(const std::uint8_t* data, std::size_t size);
int fuzzFileBookmark(const std::uint8_t* data, std::size_t size);
int fuzzArtifactReads(const std::uint8_t* data, std::size_t size);
// Audio and media files.
int fuzzSpeechAudioFile(const std::uint8_t* data, std::size_t size);
int fuzzProbeAsset(const std::uint8_t* data, std::size_t size);
int fuzzFrameSampler(const std::uint8_t* data, std::size_t size);
int fuzzAudioReader(const std::uint8_t* data, std::size_t size);

}  // namespace kelvara::fuzz
