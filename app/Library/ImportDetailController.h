#pragma once
// The state and actions of the import detail page: the analysis options the user sets (caption
// style and size, tagline card, hook teaser, captions, clip count and length, spoken language),
// whether Analyze can be pressed, the credit line, the hand-off of the chosen options, and the
// spoken-language preselection. The metadata card reads its facts from VideoFacts.
//
// Contract
// - Made by the page's QML (it takes its services from the engine's AppServices) or by C++
//   (setServices). GUI thread only. The page feeds it the video (a LibraryVideoItem, or nothing
//   for the new-import page), the library model, the re-analysis flag, `blockedBy`, whether a
//   Cancel action was given, and the account state (signedIn, balance) it binds from App.
// - Analyze: signed in → startProcessingRequested(options) at once; signed out → showAnalyzeGate
//   (the sign-in sheet). A verified sign-in with the gate up starts at once with the options as
//   they stand then, without a balance check (the sign-in itself brings the signed-in flag up to
//   date). The options map has the keys the router reads ("captionStyle", "taglineCardStyle" —
//   "none" with the card off —, "coldOpenEnabled", "watermarkText" — always "" —,
//   "captionFontScale", "clipCount", "maxClipDurationSeconds", "language") and
//   "captionsEnabled"; enums as their raw texts.
// - Language preselection, once the page has its inputs and again whenever the video's id
//   changes (scheduled on the event loop, so that inputs set together count together): the
//   stored language, else the system locale's; for a re-analysis with a stored language that is
//   all. Otherwise a probe: 30 s at most of the video's sound (the window of
//   languageSampleRange) is written to "audio_sample.m4a" in the video's artifact folder and
//   given to the on-device spoken-language detector, on a worker. A newer video cancels the
//   older probe and drops its answer; so does the page going away. The answer replaces only an
//   English or Chinese selection, and never a language the user picked meanwhile. A failure is
//   logged ("Language detection failed: %s", category "ImportDetail") and leaves the selection.
// - importFiles hands the URLs to the library model (which queues the imports); without one it
//   does nothing. cancelOrDiscard: cancelRequested() when a Cancel action was given, else the
//   library's selection is cleared (the video stays in the library).

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "SharedModels/ContentLanguage.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Library/MetadataFormat.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class LibraryViewModel;

class ImportDetailController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)

  // Inputs from the page.
  Q_PROPERTY(QVariant video READ videoValue WRITE setVideoValue NOTIFY videoChanged)
  Q_PROPERTY(QObject* libraryViewModel READ libraryViewModelObject WRITE setLibraryViewModelObject NOTIFY libraryViewModelChanged)
  Q_PROPERTY(bool isReanalyze READ isReanalyze WRITE setIsReanalyze NOTIFY isReanalyzeChanged)
  Q_PROPERTY(QString blockedBy READ blockedBy WRITE setBlockedBy NOTIFY blockedByChanged)
  Q_PROPERTY(bool hasCancel READ hasCancel WRITE setHasCancel NOTIFY hasCancelChanged)
  Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY accountChanged)
  Q_PROPERTY(qint64 balance READ balance WRITE setBalance NOTIFY accountChanged)

  // The page's own state.
  Q_PROPERTY(QString selectedCaptionStyle READ selectedCaptionStyleText WRITE setSelectedCaptionStyleText NOTIFY optionsChanged)
  Q_PROPERTY(double captionFontScale READ captionFontScale WRITE setCaptionFontScale NOTIFY optionsChanged)
  Q_PROPERTY(QString selectedTaglineCardStyle READ selectedTaglineCardStyleText NOTIFY optionsChanged)
  Q_PROPERTY(bool taglineCardEnabled READ taglineCardEnabled WRITE setTaglineCardEnabled NOTIFY optionsChanged)
  Q_PROPERTY(bool hookEnabled READ hookEnabled WRITE setHookEnabled NOTIFY optionsChanged)
  Q_PROPERTY(bool captionsEnabled READ captionsEnabled WRITE setCaptionsEnabled NOTIFY optionsChanged)
  Q_PROPERTY(int clipCount READ clipCount WRITE setClipCount NOTIFY optionsChanged)
  Q_PROPERTY(int maxClipDurationSeconds READ maxClipDurationSeconds WRITE setMaxClipDurationSeconds NOTIFY optionsChanged)
  /// Raw text of the language; the user's choice goes through pickLanguage.
  Q_PROPERTY(QString selectedLanguage READ selectedLanguageText NOTIFY languageChanged)
  Q_PROPERTY(bool isDetectingLanguage READ isDetectingLanguage NOTIFY languageChanged)
  Q_PROPERTY(bool userPickedLanguage READ userPickedLanguage NOTIFY languageChanged)
  Q_PROPERTY(bool isDroppingFiles READ isDroppingFiles WRITE setIsDroppingFiles NOTIFY isDroppingFilesChanged)
  Q_PROPERTY(bool isFileDialogPresented READ isFileDialogPresented WRITE setIsFileDialogPresented NOTIFY isFileDialogPresentedChanged)
  Q_PROPERTY(bool showAnalyzeGate READ showAnalyzeGate NOTIFY showAnalyzeGateChanged)

  // What the page shows.
  Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY videoChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY optionsChanged)
  Q_PROPERTY(bool analyzeEnabled READ analyzeEnabled NOTIFY analyzeStateChanged)
  Q_PROPERTY(QString analyzeHelp READ analyzeHelp NOTIFY analyzeStateChanged)
  Q_PROPERTY(bool outOfCreditsLook READ outOfCreditsLook NOTIFY accountChanged)
  Q_PROPERTY(QString creditChipText READ creditChipText NOTIFY accountChanged)
  Q_PROPERTY(QString priceText READ priceText NOTIFY videoChanged)
  /// {value: raw text, text: display name} in menu order.
  Q_PROPERTY(QVariantList languageChoices READ languageChoices CONSTANT)
  Q_PROPERTY(QString selectedLanguageName READ selectedLanguageName NOTIFY languageChanged)

 public:
  explicit ImportDetailController(QObject* parent = nullptr);
  ~ImportDetailController() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);

  const std::optional<LibraryVideo>& video() const { return video_; }
  void setVideo(const std::optional<LibraryVideo>& video);
  QVariant videoValue() const;
  void setVideoValue(const QVariant& value);
  QObject* libraryViewModelObject() const;
  void setLibraryViewModelObject(QObject* model);
  void setLibraryViewModel(LibraryViewModel* model);
  bool isReanalyze() const { return isReanalyze_; }
  void setIsReanalyze(bool value);
  QString blockedBy() const { return blockedBy_; }
  void setBlockedBy(const QString& title);
  bool hasCancel() const { return hasCancel_; }
  void setHasCancel(bool value);
  bool signedIn() const { return signedIn_; }
  void setSignedIn(bool value);
  qint64 balance() const { return balance_; }
  void setBalance(qint64 value);

  CaptionStylePreset selectedCaptionStyle() const { return captionStyle_; }
  void setSelectedCaptionStyle(CaptionStylePreset preset);
  QString selectedCaptionStyleText() const;
  void setSelectedCaptionStyleText(const QString& raw);
  double captionFontScale() const { return captionFontScale_; }
  void setCaptionFontScale(double scale);
  TaglineCardStylePreset selectedTaglineCardStyle() const { return taglineCardStyle_; }
  QString selectedTaglineCardStyleText() const;
  bool taglineCardEnabled() const { return taglineCardEnabled_; }
  void setTaglineCardEnabled(bool value);
  bool hookEnabled() const { return hookEnabled_; }
  void setHookEnabled(bool value);
  bool captionsEnabled() const { return captionsEnabled_; }
  void setCaptionsEnabled(bool value);
  int clipCount() const { return clipCount_; }
  void setClipCount(int count);
  int maxClipDurationSeconds() const { return maxClipDurationSeconds_; }
  void setMaxClipDurationSeconds(int seconds);
  ContentLanguage selectedLanguage() const { return selectedLanguage_; }
  QString selectedLanguageText() const;
  bool isDetectingLanguage() const { return isDetectingLanguage_; }
  bool userPickedLanguage() const { return userPickedLanguage_; }
  bool isDroppingFiles() const { return isDroppingFiles_; }
  void setIsDroppingFiles(bool value);
  bool isFileDialogPresented() const { return isFileDialogPresented_; }
  void setIsFileDialogPresented(bool value);
  bool showAnalyzeGate() const { return showAnalyzeGate_; }

  bool hasVideo() const { return video_.has_value(); }
  QString subtitle() const;
  bool analyzeEnabled() const;
  QString analyzeHelp() const;
  bool outOfCreditsLook() const { return balance_ < 1; }
  QString creditChipText() const;
  QString priceText() const;
  QVariantList languageChoices() const;
  QString selectedLanguageName() const;


  /// The user's choice in the language menu.
  Q_INVOKABLE void pickLanguage(const QString& raw);
  void pickLanguage(ContentLanguage language);
  /// The Analyze button.
  Q_INVOKABLE void analyze();
  /// The sign-in sheet's verified sign-in.
  Q_INVOKABLE void handleSignInVerified();
  /// The sign-in sheet closed without a sign-in.
  Q_INVOKABLE void cancelAnalyzeGate();
  /// Hands the options over now (startProcessingRequested); nothing without a video.
  Q_INVOKABLE void startProcessing();
  /// The options as the router takes them (see the contract).
  Q_INVOKABLE QVariantMap startProcessingOptions() const;
  Q_INVOKABLE void cancelOrDiscard();
  /// Dropped or chosen files, in order.
  Q_INVOKABLE void importFiles(const QList<QUrl>& urls);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void servicesChanged();
  void videoChanged();
  void libraryViewModelChanged();
  void isReanalyzeChanged();
  void blockedByChanged();
  void hasCancelChanged();
  void accountChanged();
  void optionsChanged();
  void languageChanged();
  void isDroppingFilesChanged();
  void isFileDialogPresentedChanged();
  void showAnalyzeGateChanged();
  void analyzeStateChanged();
  /// The run options to hand to the router (startProcessingCallback).
  void startProcessingRequested(const QVariantMap& options);
  /// The Cancel action of the re-analysis page.
  void cancelRequested();

 private:
  struct ProbeCancel;

  void schedulePrepare();
  void prepareLanguage();
  void startProbe();
  void finishProbe(std::optional<ContentLanguage> detected, const std::string& error, bool cancelled);
  void cancelProbe();
  void setDetecting(bool value);

  ServiceHandles services_;
  std::optional<LibraryVideo> video_;
  QPointer<LibraryViewModel> library_;
  bool isReanalyze_ = false;
  QString blockedBy_;
  bool hasCancel_ = false;
  bool signedIn_ = false;
  qint64 balance_ = 0;

  CaptionStylePreset captionStyle_ = CaptionStylePreset::boldWord;
  double captionFontScale_ = 1.0;
  TaglineCardStylePreset taglineCardStyle_ = TaglineCardStylePreset::titleCardWhite;
  bool taglineCardEnabled_ = true;
  bool hookEnabled_ = true;
  bool captionsEnabled_ = true;
  bool isDroppingFiles_ = false;
  bool isFileDialogPresented_ = false;
  int clipCount_ = 10;
  int maxClipDurationSeconds_ = 90;
  ContentLanguage selectedLanguage_;
  bool showAnalyzeGate_ = false;
  bool isDetectingLanguage_ = false;
  bool userPickedLanguage_ = false;

  // Preselection: the video id it last ran for (it runs once per id), whether a run is due.
  std::optional<std::optional<VideoID>> preparedFor_;
  bool prepareScheduled_ = false;
  bool probePending_ = false;  // waiting for the artifact store
  std::shared_ptr<ProbeCancel> probeCancel_;

  // Last: a delivery never meets a member that is gone.
  BackgroundWork probes_;
};

}  // namespace kelvara
