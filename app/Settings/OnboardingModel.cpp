/*
 * Walks through the onboarding steps and supplies the texts for each. The index step_ drives the
 * heading, introduction, button label, progress marks and feature list, while the callout, credits
 * and model rows are the same at every step. forward and back are the only methods here that move
 * the index, and they emit stepChanged after each move. On the last step forward finishes the flow
 * instead, once, and records that in the user defaults.
 */
#include "app/Settings/OnboardingModel.h"

#include <QCoreApplication>
#include <QVariantMap>
#include <algorithm>

#include "app/Shell/UserDefaults.h"

namespace kelvara {
namespace {

// The map's keys are the names a view reads, so renaming one means changing the view too.
QVariantMap feature(const char* icon, const QString& title, const QString& description) {
  return {{QStringLiteral("icon"), QString::fromLatin1(icon)},
          {QStringLiteral("title"), title},
          {QStringLiteral("description"), description}};
}

struct StepText {
  const char* heading;
  const char* introduction;
  const char* forward;
};

// Shown as they stand (not translation keys). The fourth introduction takes the credits number.
constexpr StepText steps[OnboardingModel::stepCount] = {
    {"Long videos in. Shorts out.",
     "Drop a podcast, interview, or stream — Kelvara finds the strongest moments and produces up to 10 vertical "
     "clips with taglines and captions, ready for TikTok, Reels, and Shorts.",
     "Get started"},
    {"Analysis runs on a frontier LLM.",
     "…all done by a large language model — that’s where the quality comes from. Running it uses real compute, so "
     "analysis is metered in credits.",
     "Continue"},
    {"Credits pay for the analysis.",
     "Each analysis costs credits by the length of the video, about one credit per 20 minutes — so you pay only for "
     "the analysis you actually run, and nothing while you edit or export.",
     "Continue"},
    {"That’s it — let’s go.", nullptr, "Start using Kelvara"},
};

}  // namespace

OnboardingModel::OnboardingModel(QObject* parent) : QObject(parent) {}

QString OnboardingModel::heading() const { return QString::fromUtf8(steps[step_].heading); }

QString OnboardingModel::introduction() const {
  // The last table row has a null introduction because the text is put together here with the
  // number of free credits. Moving that row means changing this index as well.
  if (step_ == 3) {
    return QStringLiteral("Import a video to start. When you hit Analyze, you’ll sign in and your ") +
           QString::number(freeCredits) + QStringLiteral(" free credits kick in.");
  }
  return QString::fromUtf8(steps[step_].introduction);
}

QString OnboardingModel::forwardLabel() const { return QString::fromUtf8(steps[step_].forward); }

QString OnboardingModel::progressText() const {
  // step_ counts from 0, so the first step is shown as 1.
  return tr("Step %1 of %2").arg(step_ + 1).arg(stepCount);
}

QStringList OnboardingModel::marks() const {
  QStringList list;
  for (int i = 0; i < stepCount; ++i) {
    // One mark for each step, in order: with step_ at 1 the list begins "done", "current",
    // "ahead".
    list.append(i == step_ ? QStringLiteral("current") : i < step_ ? QStringLiteral("done") : QStringLiteral("ahead"));
  }
  return list;
}

QVariantList OnboardingModel::features() const {
  // Only the first and last steps have feature rows; the ones between fall through to an empty
  // list. The texts go through tr at each call, so they follow the translation installed at that
  // time.
  if (step_ == 0) {
    return {
        feature("scissors", tr("Up to 10 vertical clips"),
                tr("Kelvara scans your long video for the strongest moments and cuts them into ready-to-post 9:16 "
                   "shorts.")),
        feature("captions.bubble", tr("Taglines and captions baked in"),
                tr("Every clip gets an attention-grabbing tagline and on-brand captions — no extra editing pass.")),
        feature("square.and.arrow.up", tr("TikTok, Reels & Shorts ready"),
                tr("Export in the right aspect ratio and format for every short-form platform.")),
    };
  }
  if (step_ == 3) {
    return {
        feature("square.and.arrow.down", tr("Import a video"),
                tr("Drag a long video into Kelvara, or pick one from your library to get started.")),
        feature("wand.and.stars", tr("Hit Analyze"),
                tr("When you run your first analysis you’ll sign in, and your %1 free credits kick in automatically.")
                    .arg(freeCredits)),
        feature("checkmark.seal", tr("Review and export"),
                tr("Tune the suggested clips, then export the ones you love. That’s the whole loop.")),
    };
  }
  return {};
}

QVariantList OnboardingModel::modelRows() const {
  // These rows carry "text" where feature uses "title" and "description", and they are not
  // translated. fromUtf8 is needed for the dash in the wording.
  auto row = [](const char* icon, const char* text) {
    return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("text"), QString::fromUtf8(text)}};
  };
  return {
      row("text.quote", "Only transcript snippets and visual summaries leave this computer — never your raw video."),
      row("cpu", "Running a frontier model uses real compute, so analysis is metered in credits."),
      row("lock", "No API keys to manage — Kelvara handles the model for you."),
  };
}

// The trailing space parts the lead from the body once calloutStyledText joins them, so a
// translation has to keep it.
QString OnboardingModel::calloutLead() const { return tr("Quality comes from the model. "); }

QString OnboardingModel::calloutBody() const {
  return tr("Kelvara sends only the transcript text to a large language model that reads the whole video and picks the "
            "moments worth clipping.");
}

QString OnboardingModel::creditsTitle() const { return QStringLiteral("The credits"); }

QString OnboardingModel::creditsBody() const {
  return QStringLiteral("Pay only for the analysis you run — buy credits at cost, no markup.");
}

QString OnboardingModel::freeCreditsBadge() const { return tr("You’ll start with %1 free credits.").arg(freeCredits); }

QString OnboardingModel::calloutStyledText(const QColor& lead, const QColor& body) const {
  // The texts are escaped so that a "<" or "&" in a translation shows as a character and not as
  // markup. The four values go in with one arg call, which leaves any "%1" inside a text alone.
  // QColor::name gives "#rrggbb", so a colour's alpha is dropped.
  return QStringLiteral("<b><font color=\"%1\">%2</font></b><font color=\"%3\">%4</font>")
      .arg(lead.name(), calloutLead().toHtmlEscaped(), body.name(), calloutBody().toHtmlEscaped());
}

void OnboardingModel::forward() {
  // Every step but the last just advances; the code below runs on the last one only.
  if (step_ < stepCount - 1) {
    ++step_;
    Q_EMIT stepChanged();
    return;
  }
  // A second click on the last step must not complete the flow again. The flag is set before the
  // signals, so a handler that calls forward also stops here.
  if (finished_) return;
  finished_ = true;
  // Picked before the signals because a handler may destroy this model; the write at the end then
  // goes through the local reference and not through defaults_.
  UserDefaults& defaults = defaults_ ? *defaults_ : UserDefaults::standard();
  // The flag first, then the stored key; the owner may drop the flow from its handler.
  Q_EMIT finishedChanged();
  Q_EMIT completed();
  defaults.set(completeKey, true);
}

void OnboardingModel::back() {
  // Nothing to go back to on the first step, and a finished flow stays on its last one.
  if (step_ < 1 || finished_) return;
  --step_;
  Q_EMIT stepChanged();
}

// A 1000 × 700 window gives the full 820 × 580, since 92% of 700 is 644; a 600 × 500 window gives
// 600 × 460.
QSizeF OnboardingModel::cardSize(const QSizeF& window) {
  // Sized from the window, not the screen: a window narrower than the card would hide the only
  // way out (the forward button).
  return {std::min(window.width(), 820.0), std::min(0.92 * window.height(), 580.0)};
}

}  // namespace kelvara
