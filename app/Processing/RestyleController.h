#pragma once
// QML `RestyleController`: the restyle panel's options. Once per showing of the panel it fills
// them from the video's current look ("render_settings.json"); Re-render hands them to the router
// as the map the router reads (restyleOptions()). The panel never writes the file.
//
// Contract
// - GUI thread only. Services come from the engine's AppServices (componentComplete) or the
//   setter (tests); only the artifact store is used, synchronously (one small file).
// - appear() fills once per controller, and only once the video and the store are there. A
//   missing, unreadable or undecodable file keeps the initial options (boldWord at 1.0, tagline
//   card on with titleCardWhite at 1.0, hook teaser on); nothing is reported.
// - The tagline card style is never none: the switch stands for none, and restyleOptions() hands
//   none exactly when the switch is off. No watermark is ever handed over.
// - Each option property notifies only when its value changes.

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class RestyleController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// A LibraryVideoItem.
  Q_PROPERTY(QVariant video READ videoValue WRITE setVideoValue NOTIFY videoChanged)
  /// Title of another video being analysed, "" for none.
  Q_PROPERTY(QString blockedBy READ blockedBy WRITE setBlockedBy NOTIFY blockedByChanged)

  /// Raw preset names.
  Q_PROPERTY(QString captionStyle READ captionStyleText WRITE setCaptionStyleText NOTIFY optionsChanged)
  Q_PROPERTY(double captionFontScale READ captionFontScale WRITE setCaptionFontScale NOTIFY optionsChanged)
  Q_PROPERTY(bool taglineCardEnabled READ taglineCardEnabled WRITE setTaglineCardEnabled NOTIFY optionsChanged)
  Q_PROPERTY(QString taglineCardStyle READ taglineCardStyleText WRITE setTaglineCardStyleText NOTIFY optionsChanged)
  Q_PROPERTY(double taglineFontScale READ taglineFontScale WRITE setTaglineFontScale NOTIFY optionsChanged)
  Q_PROPERTY(bool hookEnabled READ hookEnabled WRITE setHookEnabled NOTIFY optionsChanged)
  Q_PROPERTY(bool prefilled READ prefilled NOTIFY optionsChanged)

  Q_PROPERTY(QString taglineCardStyleName READ taglineCardStyleName NOTIFY optionsChanged)
  Q_PROPERTY(QString captionScaleText READ captionScaleText NOTIFY optionsChanged)
  Q_PROPERTY(QString taglineScaleText READ taglineScaleText NOTIFY optionsChanged)
  /// {raw, name} in menu order (the caption style has its own menu, CaptionStylePicker).
  Q_PROPERTY(QVariantList taglineCardStyles READ taglineCardStyles CONSTANT)
  Q_PROPERTY(bool reRenderEnabled READ reRenderEnabled NOTIFY blockedByChanged)
  /// The hover help of Re-render: why it is disabled, "" otherwise.
  Q_PROPERTY(QString reRenderHelp READ reRenderHelp NOTIFY blockedByChanged)

 public:
  static constexpr double minScale = 0.7;
  static constexpr double maxScale = 1.4;

  explicit RestyleController(QObject* parent = nullptr);

  void classBegin() override {}
  void componentComplete() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);
  QVariant videoValue() const;
  void setVideoValue(const QVariant& value);
  QString blockedBy() const { return blockedBy_; }
  void setBlockedBy(const QString& title);

  /// The panel came on screen: fills the options once.
  Q_INVOKABLE void appear();
  /// What Re-render hands to the router.
  Q_INVOKABLE QVariantMap restyleOptions() const;

  CaptionStylePreset captionStyle() const { return captionStyle_; }
  TaglineCardStylePreset taglineCardStyle() const { return taglineCardStyle_; }
  QString captionStyleText() const;
  void setCaptionStyleText(const QString& raw);
  double captionFontScale() const { return captionFontScale_; }
  void setCaptionFontScale(double scale);
  bool taglineCardEnabled() const { return taglineCardEnabled_; }
  void setTaglineCardEnabled(bool on);
  QString taglineCardStyleText() const;
  /// Ignores none and unknown names.
  void setTaglineCardStyleText(const QString& raw);
  double taglineFontScale() const { return taglineFontScale_; }
  void setTaglineFontScale(double scale);
  bool hookEnabled() const { return hookEnabled_; }
  void setHookEnabled(bool on);
  bool prefilled() const { return prefilled_; }

  QString taglineCardStyleName() const;
  QString captionScaleText() const;
  QString taglineScaleText() const;
  QVariantList taglineCardStyles() const;
  bool reRenderEnabled() const { return blockedBy_.isEmpty(); }
  QString reRenderHelp() const;

 Q_SIGNALS:
  void servicesChanged();
  void videoChanged();
  void blockedByChanged();
  void optionsChanged();

 private:
  void fillWhenReady();

  ServiceHandles services_;
  std::optional<LibraryVideo> video_;
  QString blockedBy_;
  bool appeared_ = false;

  CaptionStylePreset captionStyle_ = CaptionStylePreset::boldWord;
  double captionFontScale_ = 1.0;
  bool taglineCardEnabled_ = true;
  TaglineCardStylePreset taglineCardStyle_ = TaglineCardStylePreset::titleCardWhite;
  double taglineFontScale_ = 1.0;
  bool hookEnabled_ = true;
  bool prefilled_ = false;
};

}  // namespace kelvara
