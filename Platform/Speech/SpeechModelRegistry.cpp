/*
 * Finds speech models by checking the disk on each query and keeping no results between calls. A
 * lookup normalises the identifier, vets it as a folder name, then tries the user roots in order
 * and the system locations after them; the first complete model wins. Listing locales gathers
 * candidate names from both sources and puts each through that same lookup, so the two answers
 * follow the same rules.
 */
#include "Platform/Speech/SpeechModelRegistry.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "Platform/Files/Files.h"

namespace kelvara::platform {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& p) {
  // The error_code overload makes a missing or unreadable path count as "not a regular file"
  // instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool isCompleteAcousticModel(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return false;
  for (const char* name : {"mdef", "means", "variances", "transition_matrices"}) {
    if (!isRegularFile(folder / name)) return false;
  }
  return isRegularFile(folder / "mixture_weights") || isRegularFile(folder / "sendump");
}

// The acoustic model's sample rate, from "-samprate N" in its feat.params (16 kHz otherwise).
double sampleRateOf(const fs::path& acousticModel) {
  // A missing feat.params leaves the stream failed, so the loop never runs and the default
  // applies. The first "-samprate" decides: "-samprate 8000" gives 8000, while "-samprate 0" or a
  // non-number gives 16000.
  std::ifstream in(acousticModel / "feat.params");
  std::string key;
  while (in >> key) {
    if (key == "-samprate") {
      double rate = 0;
      if (in >> rate && rate > 0) return rate;
      break;
    }
  }
  return 16000;
}

// A plausible locale folder name: letters, digits and underscores, starting with a letter.
bool isLocaleName(std::string_view name) {
  // The name becomes a path component under each user root, so separators and dots must not pass.
  // The cast is needed because isalpha is undefined for negative char values.
  if (name.empty() || name.size() > 32 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

std::optional<fs::path> singleFileWithSuffix(const fs::path& folder, std::initializer_list<std::string_view> suffixes) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    for (auto suffix : suffixes) {
      // The strict size comparison skips a file named only ".dict", which has no stem.
      if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          isRegularFile(it->path())) {
        found.push_back(it->path());
        break;
      }
    }
  }
  // Matches for all suffixes count together: a folder with both "a.lm" and "a.lm.bin" yields two,
  // hence no model.
  if (found.size() != 1) return std::nullopt;  // none, or ambiguous
  return found.front();
}

std::optional<SpeechModel> userModel(const fs::path& root, const std::string& locale) {
  const fs::path folder = root / locale;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  if (!isCompleteAcousticModel(folder / "hmm")) return std::nullopt;
  auto lm = singleFileWithSuffix(folder, {".lm.bin", ".lm"});
  auto dict = singleFileWithSuffix(folder, {".dict"});
  if (!lm || !dict) return std::nullopt;
  return SpeechModel{locale, folder / "hmm", *lm, *dict, sampleRateOf(folder / "hmm")};
}

}  // namespace

SpeechModelRegistry::SpeechModelRegistry(std::vector<fs::path> userModelRoots, std::vector<Location> systemModels)
    : userRoots_(std::move(userModelRoots)), systemModels_(std::move(systemModels)) {
  // Lookups compare against a normalised identifier, so a location given as "en-US" must be stored
  // as "en_US" to match.
  for (auto& l : systemModels_) l.localeIdentifier = normalizedIdentifier(l.localeIdentifier);
}

SpeechModelRegistry SpeechModelRegistry::systemDefault() {
  const fs::path debian = "/usr/share/pocketsphinx/model/en-us";
  return SpeechModelRegistry(
      {files::applicationSupportDirectory() / "Kelvara" / "asr-models"},
      {Location{"en_US", debian / "en-us", debian / "en-us.lm.bin", debian / "cmudict-en-us.dict"}});
}

std::string SpeechModelRegistry::normalizedIdentifier(std::string_view localeIdentifier) {
  std::string out(localeIdentifier);
  std::replace(out.begin(), out.end(), '-', '_');
  return out;
}

std::optional<SpeechModel> SpeechModelRegistry::installedModel(std::string_view localeIdentifier) const {
  const std::string locale = normalizedIdentifier(localeIdentifier);
  if (!isLocaleName(locale)) return std::nullopt;
  for (const auto& root : userRoots_) {
    // An incomplete user folder doesn't end the search; later roots and the system locations still
    // get their turn.
    if (auto m = userModel(root, locale)) return m;
  }
  for (const auto& l : systemModels_) {
    if (l.localeIdentifier != locale) continue;
    if (isCompleteAcousticModel(l.acousticModel) && isRegularFile(l.languageModel) && isRegularFile(l.dictionary)) {
      return SpeechModel{locale, l.acousticModel, l.languageModel, l.dictionary, sampleRateOf(l.acousticModel)};
    }
  }
  return std::nullopt;
}

std::vector<std::string> SpeechModelRegistry::installedLocales() const {
  std::set<std::string> candidates;
  for (const auto& root : userRoots_) {
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // Folder names are not normalised here, so a folder called "en-US" is passed over.
      if (isLocaleName(name)) candidates.insert(name);
    }
  }
  // The set merges a locale found in several places and keeps the output sorted.
  for (const auto& l : systemModels_) candidates.insert(l.localeIdentifier);
  std::vector<std::string> out;
  for (const auto& c : candidates) {
    if (installedModel(c)) out.push_back(c);
  }
  return out;
}

}  // namespace kelvara::platform
