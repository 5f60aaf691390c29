#pragma once
// The state of one video's clip list and of the clip editor over it: the clips, the list's
// display controls and selection, the focused, edited and previewed clip, the user's per-clip
// edits (live and applied, "clip_edits.json"), the project's render defaults and each clip's
// re-render state.
//
// Contract
// - Made by QML (`CandidatesViewModel { video: root.video }`: services from the engine's
//   AppServices in componentComplete) or by C++ (setServices). GUI thread only.
// - Per video: writing `video` with another video drops everything of the previous one (clips,
//   edits, selection, display controls, render states); work still under way for it delivers
//   nothing.
// - Observation: a write of an equal value notifies nobody; in-place changes of a set or map
//   (selection, a live edit, a render state) always notify; the delivery shortfall notifies on
//   every load. Per-clip values reach QML through `displayed`'s roles (dataChanged of the row)
//   and, for the editor's getters, through `editRevision`, which moves on every per-clip change.
// - Off the GUI thread (BackgroundWork): the database read of load(), the re-render with its
//   framing-verdict write, the delete with its file removals, the vertical stills and the read
//   of "pass3_candidates.json". The small JSON files ("render_settings.json",
//   "clip_edits.json", "captions_<clip>.json") are read and written on the GUI thread.
// - Re-renders of different clips run at once; a clip renders once at a time.
// - Every file name comes from the parsed clip id; ids that are not UUID texts are ignored.
// - Failures are logged in the category "App" (clip ids upper case); the user sees only the
//   re-render message (renderError) and a failed delete (deleteError). A delete closes the
//   clip's editor only once its row is gone, so a refused delete leaves the editor open to say so.
// - "clip_edits.json" is read member by member: a member that cannot be read is logged, left out
//   of the edits and written back unchanged by every save, so no save loses it.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "PipelineKit/Passes/DiscoverPass.h"
#include "SharedModels/Clips/Candidate.h"
#include "SharedModels/Clips/CandidateFilter.h"
#include "SharedModels/Clips/ClipEdit.h"
#include "SharedModels/Library/LibraryVideo.h"
#include "SharedModels/Style/AccentPalette.h"
#include "SharedModels/Style/CaptionStylePreset.h"
#include "SharedModels/Style/TaglineCardStylePreset.h"
#include "SharedModels/Transcript/TranscriptSegment.h"
#include "app/Clips/CandidateListModel.h"
#include "app/Clips/internal/ClipEditState.h"
#include "app/Foundation/BackgroundWork.h"
#include "app/Shell/ServiceHandles.h"

namespace kelvara {

class CandidatesViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(kelvara::ServiceHandles services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(QVariant video READ video WRITE setVideo NOTIFY videoChanged)
  Q_PROPERTY(bool hasLibraryVideo READ hasLibraryVideo NOTIFY videoChanged)
  Q_PROPERTY(QString videoId READ videoId NOTIFY videoChanged)
  Q_PROPERTY(int candidateCount READ candidateCount NOTIFY candidatesChanged)
  Q_PROPERTY(int editedCount READ editedCount NOTIFY editedCountChanged)
  Q_PROPERTY(int exportCount READ exportCount NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool allShownSelected READ allShownSelected NOTIFY selectionChanged)
  Q_PROPERTY(QString filter READ filterText WRITE setFilterText NOTIFY filterChanged)
  Q_PROPERTY(QString sortOrder READ sortOrderText WRITE setSortOrderText NOTIFY sortOrderChanged)
  Q_PROPERTY(QString viewMode READ viewModeText WRITE setViewModeText NOTIFY viewModeChanged)
  Q_PROPERTY(QString deliveryShortfallMessage READ deliveryShortfallMessage NOTIFY deliveryShortfallChanged)
  Q_PROPERTY(QAbstractItemModel* displayed READ displayed CONSTANT)
  Q_PROPERTY(QString focusedCandidateId READ focusedCandidateId WRITE setFocusedCandidateId NOTIFY focusedCandidateIdChanged)
  Q_PROPERTY(QString drawerId READ drawerId WRITE setDrawerId NOTIFY drawerIdChanged)
  Q_PROPERTY(QString pendingPreviewId READ pendingPreviewId WRITE setPendingPreviewId NOTIFY pendingPreviewIdChanged)
  Q_PROPERTY(QString previewId READ previewId NOTIFY previewChanged)
  Q_PROPERTY(QUrl previewUrl READ previewUrl NOTIFY previewChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  // Beyond the list's face: what the editor binds to.
  /// Moves on every change of a clip's live edit, applied edit, render state or caption cues.
  Q_PROPERTY(int editRevision READ editRevision NOTIFY editRevisionChanged)
  /// The last failed delete's message, "" when none.
  Q_PROPERTY(QString deleteError READ deleteError NOTIFY deleteErrorChanged)
  Q_PROPERTY(bool projectTaglineEnabled READ projectTaglineEnabled NOTIFY projectDefaultsChanged)
  Q_PROPERTY(QString projectTaglineCardStyle READ projectTaglineCardStyleText NOTIFY projectDefaultsChanged)
  Q_PROPERTY(double projectTaglineCardFontScale READ projectTaglineCardFontScale NOTIFY projectDefaultsChanged)
  Q_PROPERTY(QString projectCaptionStyle READ projectCaptionStyleText NOTIFY projectDefaultsChanged)
  Q_PROPERTY(double projectCaptionFontScale READ projectCaptionFontScale NOTIFY projectDefaultsChanged)
  Q_PROPERTY(QString projectAccentPrimary READ projectAccentPrimary NOTIFY projectDefaultsChanged)
  Q_PROPERTY(bool projectColdOpenEnabled READ projectColdOpenEnabled NOTIFY projectDefaultsChanged)

 public:
  /// A clip's re-render state; no entry is idle.
  struct RenderState {
    enum class Kind { idle, rendering, failed };
    Kind kind = Kind::idle;
    std::string message;  ///< the user's text when failed
    bool operator==(const RenderState&) const = default;
  };
  struct PreviewItem {
    ClipID id;
    QUrl url;
    bool operator==(const PreviewItem&) const = default;
  };

  explicit CandidatesViewModel(QObject* parent = nullptr);
  ~CandidatesViewModel() override;

  void classBegin() override {}
  void componentComplete() override;

  const ServiceHandles& services() const { return services_; }
  void setServices(const ServiceHandles& services);

  QVariant video() const;
  void setVideo(const QVariant& video);
  const std::optional<LibraryVideo>& libraryVideo() const { return libraryVideo_; }
  void setLibraryVideo(const std::optional<LibraryVideo>& video);
  bool hasLibraryVideo() const { return libraryVideo_.has_value(); }
  QString videoId() const;

  // ---- The list ----
  const std::vector<Candidate>& candidates() const { return candidates_; }
  /// What load() sets; also for tests that bring their own clips.
  void setCandidates(std::vector<Candidate> candidates);
  const std::set<ClipID>& availableRenderIds() const { return availableRenderIds_; }
  void setAvailableRenderIds(std::set<ClipID> ids);
  std::vector<Candidate> displayedCandidates() const;
  int candidateCount() const { return static_cast<int>(candidates_.size()); }
  int editedCount() const;
  int exportCount() const;
  int selectedCount() const { return static_cast<int>(selectedIds_.size()); }
  bool allShownSelected() const;
  const std::set<ClipID>& selectedIds() const { return selectedIds_; }

  CandidateFilter filter() const { return filter_; }
  void setFilter(CandidateFilter filter);
  CandidateSortOrder sortOrder() const { return sortOrder_; }
  void setSortOrder(CandidateSortOrder order);
  CandidateViewMode viewMode() const { return viewMode_; }
  void setViewMode(CandidateViewMode mode);
  QString filterText() const;
  void setFilterText(const QString& raw);
  QString sortOrderText() const;
  void setSortOrderText(const QString& raw);
  QString viewModeText() const;
  void setViewModeText(const QString& raw);

  const std::optional<DiscoverPass::ShortfallReport>& deliveryShortfall() const { return deliveryShortfall_; }
  /// Always notifies.
  void setDeliveryShortfall(const std::optional<DiscoverPass::ShortfallReport>& report);
  QString deliveryShortfallMessage() const;

  QAbstractItemModel* displayed() const { return displayed_; }
  CandidateListModel& displayedModel() const { return *displayed_; }

  QString focusedCandidateId() const { return idText(focused_); }
  void setFocusedCandidateId(const QString& id);
  QString drawerId() const { return idText(drawer_); }
  void setDrawerId(const QString& id);
  QString pendingPreviewId() const { return idText(pendingPreview_); }
  void setPendingPreviewId(const QString& id);
  QString previewId() const { return previewClip_ ? idText(previewClip_->id) : QString(); }
  QUrl previewUrl() const { return previewClip_ ? previewClip_->url : QUrl(); }
  const std::optional<PreviewItem>& previewClip() const { return previewClip_; }
  bool loaded() const { return loaded_; }
  int editRevision() const { return editRevision_; }
  QString deleteError() const { return deleteError_; }

  bool projectTaglineEnabled() const { return projectTaglineEnabled_; }
  QString projectTaglineCardStyleText() const;
  double projectTaglineCardFontScale() const { return projectTaglineCardFontScale_; }
  QString projectCaptionStyleText() const;
  double projectCaptionFontScale() const { return projectCaptionFontScale_; }
  QString projectAccentPrimary() const { return QString::fromStdString(projectAccentPalette_.primary); }
  bool projectColdOpenEnabled() const { return projectColdOpenEnabled_; }

  // ---- The edits (C++ face; the invokables below take id texts) ----
  const clip_edits::LiveEdits& liveEdits() const { return live_; }
  const std::map<ClipID, ClipEdit>& clipEdits() const { return clipEdits_; }
  const std::map<ClipID, RenderState>& renderState() const { return renderState_; }
  const std::map<ClipID, std::vector<TranscriptSegment>>& clipCaptionCues() const { return clipCaptionCues_; }
  ClipEdit currentEdit(const ClipID& clip) const;
  ClipEdit appliedEdit(const ClipID& clip) const;
  std::optional<std::string> taglineTextOverride(const ClipID& clip) const;
  std::optional<std::vector<std::string>> captionTextOverrides(const ClipID& clip) const;
  bool hasUnappliedChanges(const ClipID& clip) const;
  int changeCount(const ClipID& clip) const;
  void resetEdits(const ClipID& clip);
  void selectTagline(std::int64_t index, const ClipID& clip);
  /// Writes "clip_edits.json"; throws the store's error. Nothing without a video.
  void persistClipEdits();
  bool isRendering(const ClipID& clip) const;
  std::optional<QUrl> renderURL(const ClipID& clip) const;
  bool renderedClipHasHook(const ClipID& clip) const;
  std::vector<std::string> captionLines(const ClipID& clip) const;
  void setCaptionLine(const ClipID& clip, int index, const std::string& text);
  bool isCaptionLineEdited(const ClipID& clip, int index) const;
  std::optional<std::string> shownTagline(const Candidate& candidate) const;

  /// The screen's load: the video's rendered rows in start order, then the rendered files,
  /// clearSelection, loadEditState, loadDeliveryShortfall and generateVerticalStills.
  Q_INVOKABLE void load();
  Q_INVOKABLE void loadEditState();
  Q_INVOKABLE void loadDeliveryShortfall();
  Q_INVOKABLE void generateVerticalStills();
  /// A card on screen asks for its still: the stills still to be made of the list shown are made
  /// in the order their cards asked, before the others.
  Q_INVOKABLE void wantStill(const QString& id);

  Q_INVOKABLE void toggleSelection(const QString& id);
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void clearSelection();
  Q_INVOKABLE bool isSelected(const QString& id) const;
  Q_INVOKABLE bool isEdited(const QString& id) const;
  /// {position, count}, or null.
  Q_INVOKABLE QVariant rankPosition(const QString& id) const;

  Q_INVOKABLE void openPreview(const QString& id);
  Q_INVOKABLE void dismissPreview();
  Q_INVOKABLE void openEditor(const QString& id);
  Q_INVOKABLE void closeEditor();
  Q_INVOKABLE void openPendingPreview();

  Q_INVOKABLE void postRestyle();
  Q_INVOKABLE void postReanalyze();
  Q_INVOKABLE void postExport();

  Q_INVOKABLE void applyAndRerender(const QString& id);
  Q_INVOKABLE void deleteClip(const QString& id);
  Q_INVOKABLE void resetEdits(const QString& id);
  Q_INVOKABLE void selectTagline(int index, const QString& id);
  Q_INVOKABLE void setTaglineText(const QString& id, const QString& text);
  Q_INVOKABLE void setCaptionsEnabled(const QString& id, bool enabled);
  Q_INVOKABLE void setTaglineEnabled(const QString& id, bool enabled);
  Q_INVOKABLE void setIntroEnabled(const QString& id, bool enabled);
  /// Raw preset names; a name that is no preset is ignored.
  Q_INVOKABLE void setTaglineStyle(const QString& id, const QString& style);
  Q_INVOKABLE void setCaptionStyle(const QString& id, const QString& style);
  Q_INVOKABLE void setTaglineFontScale(const QString& id, double scale);
  Q_INVOKABLE void setCaptionFontScale(const QString& id, double scale);
  /// The clip follows the project's value again.
  Q_INVOKABLE void clearTaglineStyle(const QString& id);
  Q_INVOKABLE void clearTaglineFontScale(const QString& id);
  Q_INVOKABLE void clearCaptionStyle(const QString& id);
  Q_INVOKABLE void clearCaptionFontScale(const QString& id);

  /// The ten fields under their names; absent optionals are left out.
  Q_INVOKABLE QVariantMap currentEdit(const QString& id) const;
  Q_INVOKABLE bool hasUnappliedChanges(const QString& id) const;
  Q_INVOKABLE int changeCount(const QString& id) const;
  Q_INVOKABLE bool isRendering(const QString& id) const;
  /// "" unless the last re-render failed.
  Q_INVOKABLE QString renderError(const QString& id) const;
  Q_INVOKABLE QUrl renderUrl(const QString& id) const;
  Q_INVOKABLE bool renderedClipHasHook(const QString& id) const;
  Q_INVOKABLE QString shownTagline(const QString& id) const;

  Q_INVOKABLE void loadCaptionCues(const QString& id);
  Q_INVOKABLE QStringList captionLines(const QString& id) const;
  Q_INVOKABLE void setCaptionLine(const QString& id, int index, const QString& text);
  Q_INVOKABLE bool isCaptionLineEdited(const QString& id, int index) const;
  Q_INVOKABLE void resetCaptionText(const QString& id);
  Q_INVOKABLE bool hasCaptionCues(const QString& id) const;
  /// "" when none.
  Q_INVOKABLE QString firstCaptionLine(const QString& id) const;
  Q_INVOKABLE QString previewHighlightWord(const QString& id) const;

 Q_SIGNALS:
  void servicesChanged();
  void videoChanged();
  void candidatesChanged();
  void availableRenderIdsChanged();
  void editedCountChanged();
  void clipEditsChanged();
  void selectionChanged();
  void filterChanged();
  void sortOrderChanged();
  void viewModeChanged();
  void deliveryShortfallChanged();
  void focusedCandidateIdChanged();
  void drawerIdChanged();
  void pendingPreviewIdChanged();
  void previewChanged();
  void loadedChanged();
  void editRevisionChanged();
  void deleteErrorChanged();
  void projectDefaultsChanged();
  void renderStateChanged(const QString& clipId);
  void liveEditChanged(const QString& clipId);
  void clipCaptionCuesChanged(const QString& clipId);

 private:
  struct StillsRun;
  struct StillWants;
  struct Tombstones;

  static QString idText(const std::optional<ClipID>& id);
  static QString idText(const ClipID& id);
  static std::optional<ClipID> parseId(const QString& text);
  const Candidate* findCandidate(const ClipID& clip) const;
  Candidate* findCandidate(const ClipID& clip);
  clip_edits::ClipContext contextOf(const ClipID& clip) const;
  QVariant roleData(const ClipID& clip, int row, int role) const;

  void resetForNewVideo();
  void syncDisplayed();
  /// A clip's per-clip state changed: its row's roles, the editor's revision.
  void clipChanged(const ClipID& clip, const QList<int>& roles);
  void setSelectedIds(std::set<ClipID> ids, bool always);
  void setClipEdits(std::map<ClipID, ClipEdit> edits);
  void setRenderState(const ClipID& clip, std::optional<RenderState> state);
  void setPreviewClip(std::optional<PreviewItem> item);
  void setFocused(std::optional<ClipID> id);
  void setDrawer(std::optional<ClipID> id);
  void setPendingPreview(std::optional<ClipID> id);
  void setLoaded(bool loaded);
  void setDeleteError(const QString& text);
  void setThumbnailPath(const ClipID& clip, const std::string& path);
  void clearStillWants();
  void applyRenderSettingsText(const std::optional<platform::Json>& settings);
  void applyEditDocument(const std::optional<platform::Json>& document, bool exists, std::string readError);
  template <class Map, class Value>
  void setLiveValue(Map& map, const ClipID& clip, Value value);
  template <class Map>
  void eraseLiveValue(Map& map, const ClipID& clip);

  ServiceHandles services_;
  std::optional<LibraryVideo> libraryVideo_;
  std::uint64_t generation_ = 0;  // moves with each video; stale deliveries compare it

  std::vector<Candidate> candidates_;
  std::set<ClipID> availableRenderIds_;
  CandidateViewMode viewMode_ = CandidateViewMode::grid;
  CandidateFilter filter_ = CandidateFilter::all;
  CandidateSortOrder sortOrder_ = CandidateSortOrder::bestFirst;
  std::optional<DiscoverPass::ShortfallReport> deliveryShortfall_;
  std::optional<ClipID> focused_;
  std::optional<ClipID> drawer_;
  std::optional<PreviewItem> previewClip_;
  std::optional<ClipID> pendingPreview_;
  clip_edits::LiveEdits live_;
  std::map<ClipID, std::vector<TranscriptSegment>> clipCaptionCues_;
  bool projectTaglineEnabled_ = true;
  TaglineCardStylePreset projectTaglineCardStyle_ = TaglineCardStylePreset::titleCardWhite;
  double projectTaglineCardFontScale_ = 1.0;
  CaptionStylePreset projectCaptionStyle_ = CaptionStylePreset::boldWord;
  double projectCaptionFontScale_ = 1.0;
  AccentPalette projectAccentPalette_ = AccentPalette::gold();
  bool projectColdOpenEnabled_ = true;
  std::map<ClipID, ClipEdit> clipEdits_;
  std::map<std::string, platform::Json> keptEditMembers_;
  std::map<ClipID, RenderState> renderState_;
  std::set<ClipID> selectedIds_;
  bool loaded_ = false;
  int editRevision_ = 0;
  QString deleteError_;

  std::shared_ptr<std::atomic<bool>> stillsCancelled_;
  std::shared_ptr<Tombstones> tombstones_;
  std::shared_ptr<StillWants> stillWants_;
  CandidateListModel* displayed_;

  BackgroundWork loads_;
  BackgroundWork shortfallReads_;
  BackgroundWork renders_;
  BackgroundWork deletes_;
  // Stills of a whole list are long work nobody waits on: below the window's priority; one run
  // at a time, so two never write one still at once (a new run skips what the last one made).
  BackgroundWork stills_{BackgroundWork::Delivery::whileOwnerLives, BackgroundWork::Order::serial,
                         BackgroundWork::Priority::background};
};

}  // namespace kelvara
