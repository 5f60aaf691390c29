#pragma once
// The export screen's state for the clips of one video, and the export itself: the rendered MP4
// of each selected clip, and optionally its vertical still, copied from the video's artifact
// folder into the folder the person chose, with per-clip and overall progress, the copied files,
// and a summary of what failed; also the size estimate against the destination's free space.
//
// Contract
// - Made by QML (`ExportViewModel { candidates: root.candidates }`: services from the engine's
//   AppServices in componentComplete) or by C++ (setServices). GUI thread only.
// - The clip list is given once; a new list selects every clip and estimates again.
// - Observation: an equal value notifies nobody; a per-clip progress entry or an appended
//   export always notifies.
// - The export (export_) resets the run's fields at once, then reads the selected clips' rows and
//   copies the files on the application's workers; each step's values come back to the GUI
//   thread in order. Runs into one destination folder take turns, across every model of the
//   process; a run outlives its model (the screen left) and still copies its files.
// - Every copy is whole or nothing (ExportFileCopy): a failure never removes or damages a file of
//   the same name already in the destination, never leaves a partial file under a final name,
//   and never touches anything outside the destination. A folder or link in the way fails that
//   clip.
// - A source is used only when it is a regular file inside the video's artifact folder.
// - Every selected clip is accounted for: one without a stored row counts as failed (and is
//   named in the log), so copied + failed = selected.
// - The estimate is the sum of the files' real sizes (and of the stills with the still option
//   on); a clip whose file is not there counts 5 MB per minute.
// - Logs under "com.kelvaraworks"/"ExportViewModel": info for a run's start and end, error for
//   every failure.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Identifiers.h"
#include "app/Export/ExportFileCopy.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/ServiceHandles.h"

class QAbstractItemModel;

namespace kelvara {

class ExportClipListModel;
class UserDefaults;

class ExportViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  /// The router's list (an ExportCandidateList value).
  Q_PROPERTY(QVariant candidates READ candidatesValue WRITE setCandidatesValue NOTIFY candidatesChanged)
  Q_PROPERTY(int candidateCount READ candidateCount NOTIFY candidatesChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  /// Seconds of the selected clips together.
  Q_PROPERTY(double totalDurationSeconds READ totalDurationSeconds NOTIFY selectionChanged)
  Q_PROPERTY(double exportProgress READ exportProgress NOTIFY exportProgressChanged)
  Q_PROPERTY(bool isExporting READ isExporting NOTIFY isExportingChanged)
  Q_PROPERTY(bool exportDone READ exportDone NOTIFY exportDoneChanged)
  /// "" when no destination is set.
  Q_PROPERTY(QString destinationPath READ destinationPath NOTIFY destinationChanged)
  /// The destination folder's own name, "" without one.
  Q_PROPERTY(QString destinationName READ destinationName NOTIFY destinationChanged)
  Q_PROPERTY(QUrl destinationUrl READ destinationUrl NOTIFY destinationChanged)
  Q_PROPERTY(bool autoThumbnail READ autoThumbnail WRITE setAutoThumbnail NOTIFY autoThumbnailChanged)
  Q_PROPERTY(bool diskSpaceOK READ diskSpaceOK NOTIFY estimatesChanged)
  Q_PROPERTY(double estimatedSizeMB READ estimatedSizeMB NOTIFY estimatesChanged)
  Q_PROPERTY(double availableSpaceGB READ availableSpaceGB NOTIFY estimatesChanged)
  /// Paths of the copied clips, in copy order.
  Q_PROPERTY(QStringList completedExports READ completedExportPaths NOTIFY completedExportsChanged)
  Q_PROPERTY(int completedCount READ completedCount NOTIFY completedExportsChanged)
  /// "" when the last run had no failure.
  Q_PROPERTY(QString exportError READ exportErrorText NOTIFY exportErrorChanged)
  Q_PROPERTY(int failedExportCount READ failedExportCount NOTIFY failedExportCountChanged)
  /// One row per candidate (ExportClipListModel).
  Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)

 public:
  explicit ExportViewModel(QObject* parent = nullptr);
  ~ExportViewModel() override;

  void classBegin() override {}
  void componentComplete() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);

  /// The default destination: the "defaultProjectFolder" setting when it names an existing
  /// folder, else the desktop's Videos folder when it exists, else the home folder. Never the
  /// shared temporary folder.
  static std::optional<std::filesystem::path> defaultDestination(const UserDefaults& defaults);

  // ---- Inputs ----
  const std::vector<Candidate>& candidates() const { return candidates_; }
  /// Selects every clip and estimates for all of them.
  void setCandidates(std::vector<Candidate> candidates);
  QVariant candidatesValue() const;
  void setCandidatesValue(const QVariant& value);
  const std::set<ClipID>& selectedClipIds() const { return selected_; }
  void setSelectedClipIds(std::set<ClipID> ids);
  const std::optional<std::filesystem::path>& destination() const { return destination_; }
  void setDestination(std::optional<std::filesystem::path> folder);
  bool autoThumbnail() const { return autoThumbnail_; }
  void setAutoThumbnail(bool on);

  // ---- State ----
  int candidateCount() const { return static_cast<int>(candidates_.size()); }
  int selectedCount() const { return static_cast<int>(selected_.size()); }
  /// Sum of end − start over the given candidates that are selected.
  double totalDuration(const std::vector<Candidate>& of) const;
  double totalDurationSeconds() const { return totalDuration(candidates_); }
  double exportProgress() const { return exportProgress_; }
  bool isExporting() const { return isExporting_; }
  bool exportDone() const { return exportDone_; }
  const std::map<ClipID, double>& clipProgress() const { return clipProgress_; }
  std::optional<double> clipProgress(const ClipID& clip) const;
  QString destinationPath() const;
  QString destinationName() const;
  QUrl destinationUrl() const;
  bool diskSpaceOK() const { return diskSpaceOK_; }
  double estimatedSizeMB() const { return estimatedSizeMB_; }
  double availableSpaceGB() const { return availableSpaceGB_; }
  const std::vector<std::filesystem::path>& completedExports() const { return completedExports_; }
  QStringList completedExportPaths() const;
  int completedCount() const { return static_cast<int>(completedExports_.size()); }
  const std::optional<QString>& exportError() const { return exportError_; }
  QString exportErrorText() const { return exportError_.value_or(QString()); }
  int failedExportCount() const { return failedExportCount_; }
  QAbstractItemModel* rows() const;

  // ---- Operations ----
  /// Estimates the size of exporting `clips` (ids of the candidates) and the destination's
  /// free space, on a worker; estimatesChanged once the values are in.
  void updateEstimates(const std::vector<ClipID>& clips);
  /// One export run of the selection into the destination; nothing without a selection or a
  /// destination. See the header comment.
  void export_(const VideoID& videoId);
  /// Selects the first copied file in the file manager (FileManagerReveal); nothing when none.
  Q_INVOKABLE void revealInFileManager();

  // The screen's actions.
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE void toggleSelection(const QString& clipId);
  /// A folder the person picked: the new destination, then the estimate for the selection.
  Q_INVOKABLE void chooseDestination(const QUrl& folder);
  /// Exports into the destination, for the candidates' video; nothing without candidates.
  Q_INVOKABLE void startExport();

  // ---- Seams for tests ----
  /// Called inside every copy (see ExportCopyFault); null for none.
  void setCopyFault(ExportCopyFault fault) { copyFault_ = std::move(fault); }
  /// The bus the reveal goes over (the session bus by default).
  void setRevealBus(const QDBusConnection& bus) { revealBus_ = bus; }

 Q_SIGNALS:
  void servicesChanged();
  void candidatesChanged();
  void selectionChanged();
  void exportProgressChanged();
  void isExportingChanged();
  void exportDoneChanged();
  void clipProgressChanged(const QString& clipId);
  void destinationChanged();
  void autoThumbnailChanged();
  void estimatesChanged();
  /// After every estimate, changed or not (tests wait for it).
  void estimatesUpdated();
  void completedExportsChanged();
  void exportErrorChanged();
  void failedExportCountChanged();
  /// After finishExport of a run (tests wait for it).
  void runFinished();

 public:
  /// A run's reports to the model (internal to the run).
  struct RunSink;
  friend struct RunSink;

 private:

  void setExportProgress(double value);
  void setIsExporting(bool value);
  void setExportDone(bool value);
  void setClipProgress(const ClipID& clip, double value);
  void setExportError(std::optional<QString> value);
  void setFailedExportCount(int value);
  void appendCompletedExport(std::filesystem::path file);
  void finishExport();

  ServiceHandles services_;
  std::vector<Candidate> candidates_;
  std::set<ClipID> selected_;
  double exportProgress_ = 0;
  bool isExporting_ = false;
  bool exportDone_ = false;
  std::map<ClipID, double> clipProgress_;
  std::optional<std::filesystem::path> destination_;
  bool autoThumbnail_ = true;
  bool diskSpaceOK_ = true;
  double estimatedSizeMB_ = 0;
  double availableSpaceGB_ = 0;
  std::vector<std::filesystem::path> completedExports_;
  std::optional<QString> exportError_;
  int failedExportCount_ = 0;

  std::uint64_t runGeneration_ = 0;
  ExportCopyFault copyFault_;
  std::optional<QDBusConnection> revealBus_;
  ExportClipListModel* rows_ = nullptr;
  BackgroundWork estimates_;
  BackgroundWork runs_{BackgroundWork::Delivery::always};
};

}  // namespace kelvara
