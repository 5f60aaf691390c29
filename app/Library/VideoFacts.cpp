/*
 * Turns one library video into the texts and poster URL of a metadata card. What the library row
 * holds is formatted afresh on each read, while the sound and the import time come from facts_,
 * which load() fills through a worker. New services and another video both lead to load(), which
 * does nothing until a video and a database are there, so the two may arrive in either order. A
 * video with another id has facts_ cleared before its own read begins.
 */
#include "app/Library/VideoFacts.h"

#include <filesystem>

#include "Platform/Media/MediaAsset.h"
#include "SharedModels/Database/LibraryVideoRecord.h"
#include "app/Foundation/AppServices.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Shell/LibraryVideoItem.h"

namespace kelvara {

namespace fs = std::filesystem;

VideoFacts::VideoFacts(QObject* parent) : QObject(parent) {}

VideoFacts::~VideoFacts() = default;

void VideoFacts::componentComplete() {
  if (services_.database) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    // The registry may become ready only later, so the database is looked at again here: services
    // set in the meantime are kept.
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.database) setServices(*handles);
  });
}

void VideoFacts::setServices(const ServiceHandles& services) {
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
  Q_EMIT videoChanged();  // the poster's place is the store's
  load();
}

void VideoFacts::setVideo(const std::optional<LibraryVideo>& video) {
  if (video == video_) return;
  // A row with the same id but other values, such as a new title, refreshes the row's texts and
  // keeps the facts already read. Going from a video to none does not count as the same id, so the
  // facts are cleared then too.
  const bool sameId = video && video_ && video->id == video_->id;
  video_ = video;
  Q_EMIT videoChanged();
  if (!sameId) {
    facts_ = {};
    Q_EMIT factsChanged();
    load();
  }
}

QVariant VideoFacts::videoValue() const { return LibraryVideoItem::toVariant(video_); }

void VideoFacts::setVideoValue(const QVariant& value) {
  setVideo(LibraryVideoItem::fromVariant(value));
}

QString VideoFacts::videoIdText() const { return video_ ? QString::fromStdString(video_->id.uuidString()) : QString(); }
QString VideoFacts::videoTitle() const { return video_ ? QString::fromStdString(video_->title) : QString(); }

QString VideoFacts::durationText() const {
  return metadata_format::formatVideoDuration(video_ ? video_->durationSeconds : std::nullopt);
}

QString VideoFacts::resolutionText() const {
  return metadata_format::resolutionLabel(video_ ? video_->resolution : std::nullopt);
}

QString VideoFacts::sizeText() const {
  if (!video_ || !video_->sourceIdentity) return metadata_format::fileSizeLabel(std::nullopt);
  return metadata_format::fileSizeLabel(video_->sourceIdentity->fileSize);
}

QString VideoFacts::codecText() const {
  if (!video_ || !video_->sourceIdentity || !video_->sourceIdentity->videoTrackFormat) return QStringLiteral("--");
  return QString::fromStdString(*video_->sourceIdentity->videoTrackFormat);
}

QUrl VideoFacts::posterUrl() const {
  // The path serves here only as the sign that a poster exists; with a store at hand, the place is
  // worked out from the video's id.
  if (!video_ || !video_->thumbnailPath) return {};
  // The poster sits in the video's folder of the application's store (the default one).
  const fs::path poster = services_.artifactStore
                              ? services_.artifactStore->url(ArtifactStore::FileName::videoThumb, video_->id)
                              : *posterURL(*video_);
  return QUrl::fromLocalFile(QString::fromStdString(poster.string()));
}

QString VideoFacts::audioText() const { return metadata_format::audioLabel(facts_.audio); }

QString VideoFacts::importedText() const {
  return metadata_format::importedLabel(facts_.importedAt, QDateTime::currentDateTimeUtc());
}

void VideoFacts::load() {
  if (!video_ || !services_.database) return;
  // The job works on its own copies of the database handle and the video, so the worker reads no
  // member of this object; facts_ is written only by the second function.
  loads_.replace(
      [database = services_.database, video = *video_]() -> Facts {
        Facts facts;
        try {
          const auto asset = platform::probeAsset(fs::path(video.filePath));
          if (asset.audioTracks.empty()) {
            // Fills the outer optional and leaves the inner one empty: the file was read and has
            // no sound ("No audio"). An empty outer one means not read ("--").
            facts.audio.emplace(std::nullopt);
          } else {
            const auto& track = asset.audioTracks.front();
            facts.audio.emplace(metadata_format::AudioFacts{track.channels, track.sampleRate,
                                                            QString::fromStdString(track.codecName)});
          }
        } catch (...) {
          // A file that cannot be read now shows no facts rather than made-up ones.
        }
        // A try block of its own, so a file that cannot be probed still gets its import time.
        try {
          const auto record = database->read(
              [&](platform::Database& db) { return LibraryVideoRecord::fetchOne(db, video.id.uuidString()); });
          if (record) {
            const QDateTime at = QDateTime::fromString(QString::fromStdString(record->importedAt), Qt::ISODate);
            if (at.isValid()) facts.importedAt = at;
          }
        } catch (...) {
        }
        return facts;
      },
      [this](Facts facts) {
        facts_ = std::move(facts);
        Q_EMIT factsChanged();
      });
}

}  // namespace kelvara
