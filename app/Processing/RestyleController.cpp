/*
 * Holds the look options that the restyle panel edits, fills them from the video's saved look and
 * turns them into the map for a new render. The services, the video and the panel's appearance can
 * arrive in any order, so each of them calls fillWhenReady(), which acts once all three are there.
 * After that only the setters change the options, and they share one change signal.
 */
#include "app/Processing/RestyleController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "SharedModels/Style/RenderSettings.h"
#include "app/Foundation/AppServices.h"
#include "app/Processing/ProcessingFormat.h"
#include "app/Foundation/StyleNames.h"
#include "app/Shell/ContentRouter/RunOptionsMap.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Foundation/QtText.h"

namespace kelvara {
namespace {

// A slider's value within its range; a value that is not a number leaves the old one.
std::optional<double> scaleFrom(double value) {
  // Infinities are turned away too. NaN would pass through the clamp and then differ from every
  // stored value; 2.0 becomes 1.4 and 0.1 becomes 0.7.
  if (!std::isfinite(value)) return std::nullopt;
  return std::clamp(value, RestyleController::minScale, RestyleController::maxScale);
}

}  // namespace

RestyleController::RestyleController(QObject* parent) : QObject(parent) {}

void RestyleController::componentComplete() {
  if (services_.artifactStore) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // The store is tested again because setServices() may have supplied one before this callback
    // runs, and that one must win.
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.artifactStore) setServices(*handles);
  });
}

void RestyleController::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  fillWhenReady();
}

QVariant RestyleController::videoValue() const {
  return LibraryVideoItem::toVariant(video_);
}

void RestyleController::setVideoValue(const QVariant& value) {
  std::optional<LibraryVideo> video = LibraryVideoItem::fromVariant(value);
  if (video == video_) return;
  video_ = std::move(video);
  Q_EMIT videoChanged();
  // Once the options are filled, another video replaces only video_; the options stay as they are.
  fillWhenReady();
}

void RestyleController::setBlockedBy(const QString& title) {
  if (title == blockedBy_) return;
  blockedBy_ = title;
  // Also refreshes reRenderEnabled and reRenderHelp, which are derived from this title.
  Q_EMIT blockedByChanged();
}

void RestyleController::appear() {
  appeared_ = true;
  fillWhenReady();
}

void RestyleController::fillWhenReady() {
  if (prefilled_ || !appeared_ || !video_ || !services_.artifactStore) return;
  // Set before the read, so a failed read is not tried again and a later call cannot overwrite
  // what the user has chosen.
  prefilled_ = true;
  std::optional<RenderSettings> look;
  try {
    look = services_.artifactStore->read<RenderSettings>(ArtifactStore::FileName::renderSettings, video_->id);
  } catch (...) {
    // No look recorded (or not one this version reads): the panel's defaults stand.
  }
  // The fields are assigned directly rather than through the setters, so the whole fill sends one
  // signal.
  if (look) {
    captionStyle_ = look->captionStyle;
    captionFontScale_ = look->captionFontScale;
    taglineFontScale_ = look->taglineCardFontScale;
    taglineCardEnabled_ = look->taglineCardStyle != TaglineCardStylePreset::none;
    // A saved none becomes "switch off" plus a real style, so turning the switch on has a card to
    // show.
    taglineCardStyle_ = taglineCardEnabled_ ? look->taglineCardStyle : TaglineCardStylePreset::titleCardWhite;
    hookEnabled_ = look->coldOpenEnabled;
  }
  // Sent even when no look was read, since prefilled is announced by this signal too.
  Q_EMIT optionsChanged();
}

QVariantMap RestyleController::restyleOptions() const {
  // Starts from a new run's options, so whatever the panel does not set keeps that default.
  RenderOptions look = RenderOptions::forNewRun();
  look.captionStyle = captionStyle_;
  look.taglineCardStyle = taglineCardEnabled_ ? taglineCardStyle_ : TaglineCardStylePreset::none;
  look.coldOpenEnabled = hookEnabled_;
  look.watermarkText.reset();
  look.captionFontScale = captionFontScale_;
  look.taglineFontScale = taglineFontScale_;
  // The panel has no captions switch: a restyle keeps the router's own rule for captions.
  QVariantMap options = run_options_map::writeLook(look);
  // The key is removed rather than set to false, because a value in the map would count as a
  // choice.
  options.remove(QStringLiteral("captionsEnabled"));
  return options;
}

// ---- Options -----------------------------------------------------------------------------------

QString RestyleController::captionStyleText() const { return rawName(captionStyle_); }

void RestyleController::setCaptionStyleText(const QString& raw) {
  const auto preset = fromRaw<CaptionStylePreset>(raw.toStdString());
  if (!preset || *preset == captionStyle_) return;
  captionStyle_ = *preset;
  Q_EMIT optionsChanged();
}

void RestyleController::setCaptionFontScale(double scale) {
  const auto value = scaleFrom(scale);
  // Compared after clamping: at 1.4, a request for 1.6 becomes 1.4 again and sends no signal.
  if (!value || *value == captionFontScale_) return;
  captionFontScale_ = *value;
  Q_EMIT optionsChanged();
}

void RestyleController::setTaglineCardEnabled(bool on) {
  if (on == taglineCardEnabled_) return;
  // The style is left untouched, so switching the card off and on again brings back the same one.
  taglineCardEnabled_ = on;
  Q_EMIT optionsChanged();
}

QString RestyleController::taglineCardStyleText() const { return rawName(taglineCardStyle_); }

void RestyleController::setTaglineCardStyleText(const QString& raw) {
  const auto preset = fromRaw<TaglineCardStylePreset>(raw.toStdString());
  // Accepting none would leave the switch on with no card behind it.
  if (!preset || *preset == TaglineCardStylePreset::none || *preset == taglineCardStyle_) return;
  taglineCardStyle_ = *preset;
  Q_EMIT optionsChanged();
}

void RestyleController::setTaglineFontScale(double scale) {
  const auto value = scaleFrom(scale);
  if (!value || *value == taglineFontScale_) return;
  taglineFontScale_ = *value;
  Q_EMIT optionsChanged();
}

void RestyleController::setHookEnabled(bool on) {
  if (on == hookEnabled_) return;
  hookEnabled_ = on;
  Q_EMIT optionsChanged();
}

QString RestyleController::taglineCardStyleName() const { return style_names::taglineCardStyleDisplayName(taglineCardStyle_); }
QString RestyleController::captionScaleText() const { return processing_format::scaleText(captionFontScale_); }
QString RestyleController::taglineScaleText() const { return processing_format::scaleText(taglineFontScale_); }
QVariantList RestyleController::taglineCardStyles() const { return style_names::taglineCardStyleItems(); }

QString RestyleController::reRenderHelp() const {
  if (reRenderEnabled()) return {};
  // The context and the source text together form the key for the translation, so changing either
  // one loses existing translations.
  return QCoreApplication::translate("RestyleOptionsPanel", "Another video is being analyzed — wait for it to finish");
}

}  // namespace kelvara
