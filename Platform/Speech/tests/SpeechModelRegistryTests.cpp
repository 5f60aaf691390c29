#include <gtest/gtest.h>

#include <fstream>

#include "Platform/Speech/PocketSphinxSpeechService.h"
#include "Platform/Speech/SpeechModelRegistry.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, because opening a file stream does not. An existing file is
// overwritten, and the temporary stream closes at the end of the statement.
void touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A model folder with every file a complete model has (contents do not matter to the registry).
fs::path makeUserModel(const fs::path& root, const std::string& locale) {
  // The layout is root/locale, with the acoustic files in "hmm" and the language model and
  // dictionary beside it. The folder is returned so that a test can alter it.
  const fs::path folder = root / locale;
  for (const char* f : {"mdef", "means", "variances", "transition_matrices", "sendump"}) touch(folder / "hmm" / f);
  touch(folder / "words.lm.bin");
  touch(folder / "words.dict");
  return folder;
}

bool debianModelInstalled() { return fs::exists("/usr/share/pocketsphinx/model/en-us/en-us/mdef"); }

TEST(SpeechModelRegistry, StockSystemHasOnlyUsEnglish) {
  if (!debianModelInstalled()) GTEST_SKIP() << "pocketsphinx-en-us not installed";
  const auto registry = SpeechModelRegistry::systemDefault();
  const auto english = registry.installedModel("en_US");
  ASSERT_TRUE(english);
  EXPECT_EQ(english->localeIdentifier, "en_US");
  EXPECT_EQ(english->sampleRate, 16000);
  // Both spellings, with an underscore or a hyphen, must find the same model.
  EXPECT_TRUE(registry.installedModel("en-US"));
  // The last two are not usable as folder names: joined to a root, an empty string names the root
  // itself and "../en_US" leads out of it. Neither may yield a model.
  for (const char* locale : {"zh_CN", "zh_TW", "ja_JP", "ko_KR", "en_GB", "", "../en_US"}) {
    EXPECT_FALSE(registry.installedModel(locale)) << locale;
  }
  EXPECT_EQ(registry.installedLocales(), std::vector<std::string>{"en_US"});

  PocketSphinxSpeechService service(SpeechModelRegistry::systemDefault());
  EXPECT_EQ(service.supportedLocale("en_US"), "en_US");
  EXPECT_EQ(service.supportedLocale("zh_CN"), std::nullopt);
  EXPECT_EQ(service.bestAvailableAudioFormat("en_US"),
            (SpeechAudioFormat{16000, 1, SpeechSampleFormat::pcmInt16, true}));
  EXPECT_EQ(service.bestAvailableAudioFormat("ko_KR"), std::nullopt);
  // A null request means that there is nothing to install, as the model is already there.
  EXPECT_EQ(service.assetInstallationRequest("en_US"), nullptr);
  EXPECT_TRUE(service.reserve("en_US"));
}

TEST(SpeechModelRegistry, UserModelFolderCases) {
  struct Case {
    const char* name;
    // Changes a complete model folder before the registry looks at it, so each case differs from a
    // working model in one respect.
    std::function<void(const fs::path& folder)> damage;
    bool installed;
  };
  // Either "sendump" or "mixture_weights" is enough, but one of them must exist. Two dictionaries
  // are refused just like none, since nothing says which one to use.
  const Case cases[] = {
      {"complete", [](const fs::path&) {}, true},
      {"mixture weights instead of sendump",
       [](const fs::path& f) {
         fs::remove(f / "hmm" / "sendump");
         touch(f / "hmm" / "mixture_weights");
       },
       true},
      {"no dictionary", [](const fs::path& f) { fs::remove(f / "words.dict"); }, false},
      {"two dictionaries", [](const fs::path& f) { touch(f / "more.dict"); }, false},
      {"no language model", [](const fs::path& f) { fs::remove(f / "words.lm.bin"); }, false},
      {"no mdef", [](const fs::path& f) { fs::remove(f / "hmm" / "mdef"); }, false},
      {"no mixture weights", [](const fs::path& f) { fs::remove(f / "hmm" / "sendump"); }, false},
      {"dictionary is a folder",
       [](const fs::path& f) {
         // The file has to go before a folder can take its name. The name then still matches, but
         // it is not a file that could be read.
         fs::remove(f / "words.dict");
         fs::create_directory(f / "words.dict");
       },
       false},
  };
  for (const auto& c : cases) {
    const fs::path root = testing::makeTempDir();
    c.damage(makeUserModel(root, "zh_CN"));
    // The system list is empty, so no fallback can hide a damaged user model.
    const SpeechModelRegistry registry({root}, {});
    EXPECT_EQ(registry.installedModel("zh_CN").has_value(), c.installed) << c.name;
    // The list of locales must agree with the single lookup, so a damaged model is not offered
    // either.
    EXPECT_EQ(registry.installedLocales().size(), c.installed ? 1u : 0u) << c.name;
  }
}

TEST(SpeechModelRegistry, UserModelReadsItsRateAndWinsOverTheSystemModel) {
  const fs::path root = testing::makeTempDir();
  const fs::path folder = makeUserModel(root, "en_US");
  // The rate stands between two other options, so it has to be picked out by its name.
  touch(folder / "hmm" / "feat.params", "-lowerf 130\n-samprate 8000\n-nfilt 25\n");
  const fs::path system = testing::makeTempDir();
  makeUserModel(system, "en_US");
  const SpeechModelRegistry registry(
      {root}, {{"en-US", system / "en_US" / "hmm", system / "en_US" / "words.lm.bin", system / "en_US" / "words.dict"}});
  const auto model = registry.installedModel("en_US");
  ASSERT_TRUE(model);
  // Both models answer to the same locale, so the acoustic folder's path shows which one was
  // chosen.
  EXPECT_EQ(model->acousticModel, folder / "hmm");
  EXPECT_EQ(model->sampleRate, 8000);

  // Removing the user's model falls back to the system one at the next query.
  fs::remove_all(folder);
  const auto fallback = registry.installedModel("en_US");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->acousticModel, system / "en_US" / "hmm");
  // This model has no "feat.params", and the rate is then 16000.
  EXPECT_EQ(fallback->sampleRate, 16000);
}

TEST(SpeechModelRegistry, MissingModelHasAnInstallationRequestThatNeverDownloads) {
  const fs::path root = testing::makeTempDir();
  PocketSphinxSpeechService service(SpeechModelRegistry({root}, {}));
  // For a locale without a model the service returns a request and not null, and the failure comes
  // when that request is run.
  auto request = service.assetInstallationRequest("zh_CN");
  ASSERT_NE(request, nullptr);
  try {
    request->downloadAndInstall();
    FAIL() << "installed something";
  } catch (const SpeechRecognitionError& e) {
    // The message must name the locale, so that the reader knows which model is absent.
    EXPECT_NE(std::string(e.what()).find("zh_CN"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
}  // namespace kelvara::platform
