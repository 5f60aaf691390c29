#pragma once
// What the library sidebar shows and does, for SidebarView.qml: its rows (title, duration text,
// poster, placeholder look), the row count, the selection requests, the context menu's actions,
// the delete confirmation and its outcome, and the duplicate-import notice.
//
// Contract
// - GUI thread only. `libraryViewModel` is the window's LibraryViewModel (or null: no rows, no
//   alerts, Delete does nothing); `navigation` the MainNavigationModel that owns the selection
//   (or null: selection requests are dropped, the notifications still go out). Neither is owned.
// - Rows follow the view model's filtered list, in its order, as a list model (SidebarRowModel:
//   a row that stays keeps its delegate). A row is a map: "id" (upper-case
//   UUID text), "title", "duration" ("m:ss", "" when the video has none or it is not a finite
//   count of seconds), "poster" (file URL of the poster, empty without one; the disk is not
//   touched), "palette" (three colours) and "seed" (the low 32 bits of the id's stable hash).
// - Notifications go to the centre given at construction (the process's default one from QML).
//   "reanalyzeVideo" and "restyleVideo" carry the VideoID value under "videoId", after the video
//   has been selected.
// - Deleting: requestDelete names the video and raises the alert through the view model;
//   confirmDelete closes it and starts the view model's delete. When the delete has finished,
//   the selection is cleared if it still names the video and the video is no longer listed (a
//   refused or failed delete that left the video in place keeps it selected); a failure is
//   kept in `deleteFailure` for the person to read until dismissed.

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "SharedModels/Library/LibraryVideo.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Library/SidebarRowModel.h"

namespace kelvara {

class LibraryViewModel;
class MainNavigationModel;

namespace sidebar {

/// The row's duration: whole seconds truncated toward zero, unpadded minutes, "%02d" seconds.
/// "" for none, not finite, or outside what a signed 64-bit count holds.
QString durationText(std::optional<double> seconds);
/// The delete alert's message with the title between straight double quotes.
QString deleteMessage(const QString& title);
/// The collapsed rail shows its sign-in icon only when signed out and the settings are closed.
bool railShowsSignIn(bool signedIn, bool settingsOpen);
/// The id `step` rows from `current` in `ids`, held at the ends; the first (step > 0) or last
/// (step < 0) row when `current` is not listed; "" for an empty list.
QString neighbour(const QStringList& ids, const QString& current, int step);
/// The row map described above.
QVariantMap row(const LibraryVideo& video);

}  // namespace sidebar

class SidebarController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* libraryViewModel READ libraryViewModelObject WRITE setLibraryViewModelObject NOTIFY libraryViewModelChanged)
  Q_PROPERTY(QObject* navigation READ navigationObject WRITE setNavigationObject NOTIFY navigationChanged)
  Q_PROPERTY(QAbstractItemModel* rows READ rowModel CONSTANT)
  /// The number beside "LIBRARY": the filtered rows, 0 without a view model.
  Q_PROPERTY(int count READ count NOTIFY rowsChanged)
  Q_PROPERTY(bool deleteConfirmationShown READ deleteConfirmationShown NOTIFY deleteConfirmationChanged)
  Q_PROPERTY(QString deleteMessage READ deleteMessageText NOTIFY deleteConfirmationChanged)
  /// Why the last delete did not happen (or failed part way); "" for none.
  Q_PROPERTY(QString deleteFailure READ deleteFailure NOTIFY deleteFailureChanged)
  /// The "Already in library" text, "" for none.
  Q_PROPERTY(QString duplicateNotice READ duplicateNotice NOTIFY duplicateNoticeChanged)

 public:
  explicit SidebarController(QObject* parent = nullptr);
  SidebarController(AppNotificationCenter& center, QObject* parent = nullptr);
  ~SidebarController() override;

  QObject* libraryViewModelObject() const;
  void setLibraryViewModelObject(QObject* model);
  QObject* navigationObject() const;
  void setNavigationObject(QObject* navigation);

  QAbstractItemModel* rowModel() const;
  /// The rows' maps, in order.
  QVariantList rows() const;
  int count() const;
  bool deleteConfirmationShown() const;
  QString deleteMessageText() const;
  QString deleteFailure() const { return deleteFailure_; }
  QString duplicateNotice() const;

  /// A click (or Return) on a row: writes the id even when it is already selected.
  Q_INVOKABLE void select(const QString& id);
  /// Up (-1) or Down (+1) in the shown rows from the selected one.
  Q_INVOKABLE void selectNeighbour(int step);
  Q_INVOKABLE void reanalyze(const QString& id);
  Q_INVOKABLE void restyle(const QString& id);
  Q_INVOKABLE void requestDelete(const QString& id);
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void cancelDelete();
  Q_INVOKABLE void dismissDeleteFailure();
  Q_INVOKABLE void dismissDuplicateNotice();
  Q_INVOKABLE void importVideo();
  Q_INVOKABLE void openSettings();
  Q_INVOKABLE void presentSignIn();
  Q_INVOKABLE bool railShowsSignIn(bool signedIn, bool settingsOpen) const {
    return sidebar::railShowsSignIn(signedIn, settingsOpen);
  }

 Q_SIGNALS:
  void libraryViewModelChanged();
  void navigationChanged();
  void rowsChanged();
  void deleteConfirmationChanged();
  void deleteFailureChanged();
  void duplicateNoticeChanged();
  /// A delete started by confirmDelete has been handled (the selection and failure updated).
  void deleteFinished(const QString& id);

 private:
  std::optional<LibraryVideo> listed(const QString& id) const;
  void selectThenPost(const QString& id, const QString& notification);
  void setDeleteFailure(const QString& text);
  void rebuildRows();

  AppNotificationCenter* center_;
  QPointer<LibraryViewModel> library_;
  QPointer<MainNavigationModel> navigation_;
  QString deleteFailure_;
  SidebarRowModel* rows_;  // the library's filtered videos as the lists show them
};

}  // namespace kelvara
