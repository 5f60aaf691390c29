/*
 * Stands between the sidebar's QML and two models it does not own, one for the library and one for
 * navigation. Library changes arrive as signals, which rebuild the row model or are passed on so
 * that QML reads the alert and notice texts again; those texts are fetched on demand, not cached.
 * User actions go the other way: deletion to the library, selection to the navigation, and the
 * rest to the notification centre. Both models sit in QPointers, so either may be deleted while
 * the controller lives.
 */
#include "app/Library/SidebarController.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

#include "Platform/Errors/Errors.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/Library/LibraryViewModel.h"
#include "app/Library/MetadataFormat.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Shell/MainNavigationModel.h"

namespace kelvara {

namespace sidebar {

QString durationText(std::optional<double> seconds) {
  // A negative length is no length: no line rather than "-1:-5".
  if (seconds && std::isfinite(*seconds) && std::trunc(*seconds) < 0) return {};
  // A length of -0.5 truncates to negative zero, which is not below 0, so it passes the guard and
  // shows as 0:00.
  return metadata_format::sidebarDuration(seconds).value_or(QString());
}

QString deleteMessage(const QString& title) {
  return QCoreApplication::translate(
             "SidebarView",
             "This will permanently delete \"%1\" and all associated artifacts, candidates, and processing data.")
      .arg(title);
}

bool railShowsSignIn(bool signedIn, bool settingsOpen) { return !signedIn && !settingsOpen; }

QString neighbour(const QStringList& ids, const QString& current, int step) {
  if (ids.isEmpty()) return {};
  const qsizetype at = ids.indexOf(current);
  if (at < 0) return step < 0 ? ids.last() : ids.first();
  // With three ids and the last one current, a step of 1 gives 3, which is clamped to 2: the
  // selection stays put instead of wrapping round.
  const qsizetype next = std::clamp<qsizetype>(at + step, 0, ids.size() - 1);
  return ids.at(next);
}

QVariantMap row(const LibraryVideo& video) {
  QVariantList palette;
  for (const ColorToken& c : placeholderPalettes().at(placeholderPaletteIndex(video.id))) palette.append(c.toQColor());
  const auto poster = posterURL(video);
  return {
      {QStringLiteral("id"), QString::fromStdString(video.id.uuidString())},
      {QStringLiteral("title"), QString::fromStdString(video.title)},
      {QStringLiteral("duration"), durationText(video.durationSeconds)},
      {QStringLiteral("poster"), poster ? QUrl::fromLocalFile(QString::fromStdString(poster->string())) : QUrl()},
      {QStringLiteral("palette"), palette},
      // The artwork reads only the low 32 bits, which a QML number holds exactly.
      {QStringLiteral("seed"), static_cast<double>(video.id.rawValue().stableHash() & 0xFFFFFFFFULL)},
  };
}

}  // namespace sidebar

SidebarController::SidebarController(QObject* parent)
    : SidebarController(AppNotificationCenter::defaultCenter(), parent) {}

// The row model is a QObject child, deleted with the controller. The centre is kept as a plain
// pointer and must outlive it.
SidebarController::SidebarController(AppNotificationCenter& center, QObject* parent)
    : QObject(parent), center_(&center), rows_(new SidebarRowModel(this)) {}

SidebarController::~SidebarController() = default;

QObject* SidebarController::libraryViewModelObject() const { return library_.data(); }

void SidebarController::setLibraryViewModelObject(QObject* model) {
  // An object of another type casts to null and is handled like null: the current model is let go
  // and the rows are emptied.
  auto* library = qobject_cast<LibraryViewModel*>(model);
  if (library == library_.data()) return;
  // Without this, a replaced model that is still alive would go on triggering rebuilds, and its
  // destruction would empty the rows of its successor.
  if (library_) disconnect(library_.data(), nullptr, this, nullptr);
  library_ = library;
  if (library_) {
    connect(library_.data(), &LibraryViewModel::projectsChanged, this, &SidebarController::rebuildRows);
    connect(library_.data(), &LibraryViewModel::deleteConfirmationChanged, this,
            &SidebarController::deleteConfirmationChanged);
    connect(library_.data(), &LibraryViewModel::duplicateImportNoticeChanged, this,
            &SidebarController::duplicateNoticeChanged);
    // Gone with the model: everything it showed goes too.
    connect(library_.data(), &QObject::destroyed, this, [this] {
      // Qt clears QPointers before it emits destroyed, so library_ is already null and what QML
      // reads back on these signals is empty.
      rows_->setVideos({});
      Q_EMIT rowsChanged();
      Q_EMIT deleteConfirmationChanged();
      Q_EMIT duplicateNoticeChanged();
      Q_EMIT libraryViewModelChanged();
    });
  }
  Q_EMIT libraryViewModelChanged();
  rebuildRows();
  Q_EMIT deleteConfirmationChanged();
  Q_EMIT duplicateNoticeChanged();
}

// Once per change of the shown videos: both lists and the count read the same rows.
void SidebarController::rebuildRows() {
  rows_->setVideos(library_ ? library_->filteredProjects() : std::vector<LibraryVideo>{});
  Q_EMIT rowsChanged();
}

QObject* SidebarController::navigationObject() const { return navigation_.data(); }

void SidebarController::setNavigationObject(QObject* navigation) {
  auto* model = qobject_cast<MainNavigationModel*>(navigation);
  if (model == navigation_.data()) return;
  navigation_ = model;
  Q_EMIT navigationChanged();
}

QAbstractItemModel* SidebarController::rowModel() const { return rows_; }

QVariantList SidebarController::rows() const { return rows_->list(); }

int SidebarController::count() const { return rows_->rowCount(); }

bool SidebarController::deleteConfirmationShown() const { return library_ && library_->showDeleteConfirmation(); }

QString SidebarController::deleteMessageText() const {
  if (!library_ || !library_->videoToDelete()) return {};
  return sidebar::deleteMessage(QString::fromStdString(library_->videoToDelete()->title));
}

QString SidebarController::duplicateNotice() const { return library_ ? library_->duplicateImportNoticeText() : QString(); }

// Searches the full project list, not the filtered one, so a video hidden by the search text still
// counts as listed. confirmDelete relies on this to tell whether the video is gone.
std::optional<LibraryVideo> SidebarController::listed(const QString& id) const {
  if (!library_) return std::nullopt;
  const auto videoId = optionalIdFromText(id);
  if (!videoId) return std::nullopt;
  for (const LibraryVideo& v : library_->projects()) {
    if (v.id == *videoId) return v;
  }
  return std::nullopt;
}

void SidebarController::select(const QString& id) {
  if (navigation_) navigation_->selectVideo(id);
}

void SidebarController::selectNeighbour(int step) {
  if (!library_ || !navigation_) return;
  QStringList ids;
  // Only filtered rows are stepped through, so when the search hides the selected video,
  // neighbour() starts from the first or last shown row.
  for (const LibraryVideo& v : library_->filteredProjects()) ids.append(QString::fromStdString(v.id.uuidString()));
  const QString next = sidebar::neighbour(ids, navigation_->selectedVideoId(), step);
  if (!next.isEmpty()) select(next);
}

void SidebarController::selectThenPost(const QString& id, const QString& notification) {
  const auto videoId = optionalIdFromText(id);
  if (!videoId) return;
  // The text is made again from the parsed id; an id that does not parse has already ended the
  // call with neither selection nor notification.
  select(optionalIdText(videoId));
  center_->post(notification, QVariant(), app_notification::videoIdUserInfo(*videoId));
}

void SidebarController::reanalyze(const QString& id) { selectThenPost(id, app_notification::reanalyzeVideo); }

void SidebarController::restyle(const QString& id) { selectThenPost(id, app_notification::restyleVideo); }

void SidebarController::requestDelete(const QString& id) {
  const auto video = listed(id);
  if (!video) return;
  // Set before the alert is raised: the view model keeps the previous video after closing, and the
  // alert would otherwise name that one at first.
  library_->setVideoToDelete(video);
  library_->setShowDeleteConfirmation(true);
}

void SidebarController::cancelDelete() {
  if (library_) library_->setShowDeleteConfirmation(false);
}

void SidebarController::confirmDelete() {
  if (!library_) return;
  library_->setShowDeleteConfirmation(false);
  const auto video = library_->videoToDelete();
  if (!video) return;
  const QString id = QString::fromStdString(video->id.uuidString());
  // The completion runs after confirmDelete has returned, and possibly after the controller is
  // gone, hence the guarded pointer and the id captured by value.
  library_->deleteVideo(*video, [guard = QPointer(this), id](std::exception_ptr error) {
    if (!guard) return;
    // An error does not end the handling: a delete can fail on the folder after the library row is
    // gone, and then the failure is kept and the selection cleared as well.
    if (error) {
      guard->setDeleteFailure(QString::fromStdString(platform::localizedDescription(error)));
    }
    // After the delete, so a selection made meanwhile is left alone.
    if (guard->navigation_ && guard->navigation_->selectedVideoId() == id && !guard->listed(id)) {
      guard->navigation_->setSelectedVideoId(QString());
    }
    Q_EMIT guard->deleteFinished(id);
  });
}

void SidebarController::setDeleteFailure(const QString& text) {
  // A later delete that succeeds leaves an earlier failure text in place; dismissal is what
  // empties it.
  if (text == deleteFailure_) return;
  deleteFailure_ = text;
  Q_EMIT deleteFailureChanged();
}

void SidebarController::dismissDeleteFailure() { setDeleteFailure(QString()); }

void SidebarController::dismissDuplicateNotice() {
  if (library_) library_->setDuplicateImportNotice(std::nullopt);
}

void SidebarController::importVideo() { center_->post(app_notification::importVideo); }

void SidebarController::openSettings() { center_->post(app_notification::openSettings); }

void SidebarController::presentSignIn() { center_->post(app_notification::presentSignIn); }

}  // namespace kelvara
