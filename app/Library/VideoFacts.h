#pragma once
// The metadata card's facts about one library video: its title, duration, resolution, size and
// codec from the library row, its poster, and what the row does not hold — the sound as read
// from the file and the import time from the library — read on a worker each time another video
// is given. Shown by the import page and the restyle panel alike.
//
// Created by QML (`VideoFacts { video: … }`: it takes its services from the engine's AppServices
// once ready) or by C++ (setServices); GUI thread only. The facts not yet read, or unreadable,
// show as "--" rather than as made-up values; a file without sound shows "No audio".

#include <QDateTime>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "SharedModels/Library/LibraryVideo.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Library/MetadataFormat.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class VideoFacts : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// A LibraryVideoItem, or nothing.
  Q_PROPERTY(QVariant video READ videoValue WRITE setVideoValue NOTIFY videoChanged)
  Q_PROPERTY(QString videoId READ videoIdText NOTIFY videoChanged)
  Q_PROPERTY(QString videoTitle READ videoTitle NOTIFY videoChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY videoChanged)
  Q_PROPERTY(QString resolutionText READ resolutionText NOTIFY videoChanged)
  Q_PROPERTY(QString sizeText READ sizeText NOTIFY videoChanged)
  Q_PROPERTY(QString codecText READ codecText NOTIFY videoChanged)
  Q_PROPERTY(QUrl posterUrl READ posterUrl NOTIFY videoChanged)
  Q_PROPERTY(QString audioText READ audioText NOTIFY factsChanged)
  Q_PROPERTY(QString importedText READ importedText NOTIFY factsChanged)

 public:
  explicit VideoFacts(QObject* parent = nullptr);
  ~VideoFacts() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);
  const std::optional<LibraryVideo>& video() const { return video_; }
  void setVideo(const std::optional<LibraryVideo>& video);
  QVariant videoValue() const;
  void setVideoValue(const QVariant& value);

  void classBegin() override {}
  void componentComplete() override;

  QString videoIdText() const;
  QString videoTitle() const;
  QString durationText() const;
  QString resolutionText() const;
  QString sizeText() const;
  QString codecText() const;
  QUrl posterUrl() const;
  QString audioText() const;
  QString importedText() const;

 Q_SIGNALS:
  void servicesChanged();
  void videoChanged();
  void factsChanged();

 private:
  struct Facts {
    std::optional<std::optional<metadata_format::AudioFacts>> audio;
    std::optional<QDateTime> importedAt;
  };
  void load();

  ServiceHandles services_;
  std::optional<LibraryVideo> video_;
  Facts facts_;
  BackgroundWork loads_;  // last: a delivery never meets a member that is gone
};

}  // namespace kelvara
