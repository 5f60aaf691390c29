#pragma once
// The first-run onboarding: four steps walked with a forward and a back button, their texts,
// the progress marks, and the finish that records that onboarding is complete.
//
// Contract
// - GUI thread only; made each time the flow is built, at the first step (the step is never
//   stored: quitting midway starts over at the next launch).
// - forward() on any step but the last moves one step on; on the last it emits completed() (the
//   application sets its onboarding flag from it) and then stores true under
//   "onboardingComplete" in its UserDefaults; the step stays where it is and the flow has no
//   way back. back() moves one step back from any step but the first.
// - The free-credits number in the texts is the constant 20; no service is asked.
// - Texts a translator sees are the English wording as key (translation context
//   of this class); headings, introductions and button labels are shown as they stand.

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

class UserDefaults;

class OnboardingModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int currentStep READ currentStep NOTIFY stepChanged)
  Q_PROPERTY(int totalSteps READ totalSteps CONSTANT)
  Q_PROPERTY(QString heading READ heading NOTIFY stepChanged)
  Q_PROPERTY(QString introduction READ introduction NOTIFY stepChanged)
  Q_PROPERTY(QString forwardLabel READ forwardLabel NOTIFY stepChanged)
  Q_PROPERTY(bool forwardHasChevron READ forwardHasChevron NOTIFY stepChanged)
  Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
  Q_PROPERTY(QString progressText READ progressText NOTIFY stepChanged)
  /// One per step: "current", "done" or "ahead".
  Q_PROPERTY(QStringList marks READ marks NOTIFY stepChanged)
  /// The feature rows of the current step: [{icon, title, description}] (steps 1 and 4).
  Q_PROPERTY(QVariantList features READ features NOTIFY stepChanged)
  /// The model step's rows: [{icon, text}].
  Q_PROPERTY(QVariantList modelRows READ modelRows CONSTANT)
  Q_PROPERTY(QString calloutLead READ calloutLead CONSTANT)
  Q_PROPERTY(QString calloutBody READ calloutBody CONSTANT)
  Q_PROPERTY(QString creditsTitle READ creditsTitle CONSTANT)
  Q_PROPERTY(QString creditsBody READ creditsBody CONSTANT)
  Q_PROPERTY(QString freeCreditsBadge READ freeCreditsBadge CONSTANT)
  Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)

 public:
  static constexpr int freeCredits = 20;
  static constexpr int stepCount = 4;
  inline static const QString completeKey = QStringLiteral("onboardingComplete");

  explicit OnboardingModel(QObject* parent = nullptr);

  /// Tests: where the finish is stored (must outlive the model); default UserDefaults::standard().
  void setUserDefaults(UserDefaults* defaults) { defaults_ = defaults; }

  int currentStep() const { return step_; }
  int totalSteps() const { return stepCount; }
  QString heading() const;
  QString introduction() const;
  QString forwardLabel() const;
  bool forwardHasChevron() const { return step_ < stepCount - 1; }
  bool showsBack() const { return step_ >= 1; }
  QString progressText() const;
  QStringList marks() const;
  QVariantList features() const;
  QVariantList modelRows() const;
  QString calloutLead() const;
  QString calloutBody() const;
  QString creditsTitle() const;
  QString creditsBody() const;
  QString freeCreditsBadge() const;
  bool finished() const { return finished_; }

  /// The callout as one styled text: the lead-in in bold `lead`, the rest in `body`.
  Q_INVOKABLE QString calloutStyledText(const QColor& lead, const QColor& body) const;

  Q_INVOKABLE void forward();
  Q_INVOKABLE void back();

  /// The card for a window of this size: {width, greatest height} = {min(w, 820), min(0.92 h, 580)}.
  Q_INVOKABLE static QSizeF cardSize(const QSizeF& window);

 Q_SIGNALS:
  void stepChanged();
  void finishedChanged();
  /// The person finished the flow: set the application's onboarding flag.
  void completed();

 private:
  UserDefaults* defaults_ = nullptr;
  int step_ = 0;
  bool finished_ = false;
};

}  // namespace kelvara
