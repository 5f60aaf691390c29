#pragma once
// Which speech models are on this computer.
//
// A locale is supported exactly when a complete model for it is installed; nothing is ever
// downloaded. A model is three things: an acoustic-model folder (mdef, means, variances,
// transition_matrices and mixture_weights or sendump), an n-gram language model file and a
// pronunciation dictionary. Models are looked up, in this order:
//   1. user folders <root>/<locale>/ holding "hmm/", one "*.lm.bin" (or "*.lm") file and one
//      "*.dict" file (for example ~/.local/share/Kelvara/asr-models/zh_CN/);
//   2. the fixed system locations (on Debian, en_US from the pocketsphinx-en-us package).
// Every query looks at the files again, so a model installed or removed while the program runs
// is seen at the next call. Locale identifiers use an underscore ("en_US"); a hyphen is
// accepted as its equivalent. Thread-safe (immutable after construction).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::platform {

struct SpeechModel {
  std::string localeIdentifier;         ///< "en_US"
  std::filesystem::path acousticModel;  ///< folder
  std::filesystem::path languageModel;  ///< file
  std::filesystem::path dictionary;     ///< file
  double sampleRate = 16000;            ///< Hz the acoustic model was trained at (feat.params -samprate)
};

class SpeechModelRegistry {
 public:
  struct Location {
    std::string localeIdentifier;
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
  };

  SpeechModelRegistry(std::vector<std::filesystem::path> userModelRoots, std::vector<Location> systemModels);

  /// <application support>/Kelvara/asr-models, then Debian's US English model.
  static SpeechModelRegistry systemDefault();

  /// The installed model for the locale, or none when its files are missing or incomplete.
  std::optional<SpeechModel> installedModel(std::string_view localeIdentifier) const;

  /// Identifiers of every locale with a complete model, each once, sorted.
  std::vector<std::string> installedLocales() const;

  /// "en-US" → "en_US"; other text unchanged.
  static std::string normalizedIdentifier(std::string_view localeIdentifier);

 private:
  std::vector<std::filesystem::path> userRoots_;
  std::vector<Location> systemModels_;
};

}  // namespace kelvara::platform
