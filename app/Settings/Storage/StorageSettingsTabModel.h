#pragma once
// What the Storage tab of the settings panel shows and asks, apart from its layout: the rows of
// its "By video" group, the total, the two confirmations (reclaim a library video's rendered
// clips; delete an orphaned folder) with their texts, and the actions they lead to. The tab's QML
// binds to it and only lays out.
//
// Contract
// - GUI thread only. The tab makes one per visit and calls appear() each time it comes on
//   screen: the first call makes the StorageViewModel over `services` (kept for the life of this
//   object), every call starts a load.
// - A confirmation is open while its pending item is set. requestReclaim()/requestDelete() set it
//   to a copy of the row's item as it is then (later reloads do not change the texts of an open
//   dialog); dismiss…() empties it (cancel, Escape, a click outside: any way the dialog closes);
//   confirm…() empties it first, then starts the operation on the model, so the dialog cannot
//   come back for the same press. A row offers exactly one of the two: orphans "Delete…",
//   library videos "Reclaim render files…". The operations outlive this object: StorageViewModel
//   runs them to their end.
// - Byte counts read as formatByteCountFileStyle (ByteCountText.h) in the application's locale;
//   the total is the model's own sum, never one taken here.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/Settings/Storage/StorageViewModel.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class StorageSettingsTabModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// Null until the first appear().
  Q_PROPERTY(kelvara::StorageViewModel* viewModel READ viewModel NOTIFY viewModelChanged)
  Q_PROPERTY(bool hasViewModel READ hasViewModel NOTIFY viewModelChanged)
  Q_PROPERTY(QString totalText READ totalText NOTIFY totalTextChanged)
  /// One map per row of "By video": {videoId, label, sub, showDivider, sizeText, isOrphan,
  /// destructiveEntry}; a single {label, sub, showDivider: false, isPlaceholder: true} row
  /// when there are no folders.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

  Q_PROPERTY(bool reclaimDialogOpen READ reclaimDialogOpen NOTIFY pendingReclaimChanged)
  Q_PROPERTY(QString reclaimMessage READ reclaimMessage NOTIFY pendingReclaimChanged)
  Q_PROPERTY(bool deleteDialogOpen READ deleteDialogOpen NOTIFY pendingDeleteChanged)
  Q_PROPERTY(QString deleteButtonText READ deleteButtonText NOTIFY pendingDeleteChanged)

 public:
  explicit StorageSettingsTabModel(QObject* parent = nullptr);

  // Made by QML without its services: they come from the engine's AppServices once ready.
  void classBegin() override {}
  void componentComplete() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);
  StorageViewModel* viewModel() const { return viewModel_; }
  bool hasViewModel() const { return viewModel_ != nullptr; }

  QString totalText() const;
  QVariantList rows() const;

  const std::optional<StorageViewModel::Item>& pendingReclaim() const { return pendingReclaim_; }
  const std::optional<StorageViewModel::Item>& pendingDelete() const { return pendingDelete_; }
  bool reclaimDialogOpen() const { return pendingReclaim_.has_value(); }
  bool deleteDialogOpen() const { return pendingDelete_.has_value(); }
  QString reclaimMessage() const;
  QString deleteButtonText() const;

  /// "Frees the rendered clips for “<title>”. Re-render them anytime with Restyle — no credits,
  /// no re-analysis."
  static QString reclaimMessage(const QString& title);
  /// "Delete " and the size as byte-count text.
  static QString deleteButtonText(std::int64_t size);

  Q_INVOKABLE void appear();
  /// The row's entries: "Reveal in File Manager", then the destructive one.
  Q_INVOKABLE void revealRow(const QString& videoId);
  Q_INVOKABLE void revealBaseFolder();
  Q_INVOKABLE void requestReclaim(const QString& videoId);
  Q_INVOKABLE void requestDelete(const QString& videoId);
  Q_INVOKABLE void confirmReclaim();
  Q_INVOKABLE void confirmDelete();
  Q_INVOKABLE void dismissReclaim();
  Q_INVOKABLE void dismissDelete();

 Q_SIGNALS:
  void servicesChanged();
  void viewModelChanged();
  void totalTextChanged();
  void rowsChanged();
  void pendingReclaimChanged();
  void pendingDeleteChanged();

 private:
  std::optional<StorageViewModel::Item> itemFor(const QString& videoId) const;

  ServiceHandles services_;
  QPointer<StorageViewModel> viewModel_;
  std::optional<StorageViewModel::Item> pendingReclaim_;
  std::optional<StorageViewModel::Item> pendingDelete_;
};

}  // namespace kelvara
