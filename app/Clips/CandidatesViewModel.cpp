/*
 * Holds the state behind one video's clip list: it loads the rendered rows, filters and sorts them
 * into displayed_, and keeps selection, focus, edits and render states. Loads, renders, deletions
 * and stills run on workers that get copies of what they need; their results are dropped if
 * generation_ has changed since. Edits have two layers: live_ is what the editor shows, clipEdits_
 * is what the last successful re-render applied and what clip_edits.json stores. Views learn of
 * changes through signals, row refreshes and the editRevision_ counter.
 */
#include "app/Clips/CandidatesViewModel.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "PipelineKit/PipelineError.h"
#include "PipelineKit/Services/ClipRenderService.h"
#include "Platform/Errors/Errors.h"
#include "RenderEngine/Thumbnails/ThumbnailGenerator.h"
#include "SharedModels/Database/CandidateRecord.h"
#include "SharedModels/KelvaraLog.h"
#include "SharedModels/Style/RenderSettings.h"
#include "SharedModels/Style/StylePresetJson.h"
#include "SharedModels/Transcript/ClipCaptionArtifact.h"
#include "app/Clips/internal/ClipListRules.h"
#include "app/DesignSystem/PlaceholderPalettes.h"
#include "app/Foundation/AppNotifications.h"
#include "app/Foundation/AppServices.h"
#include "app/Shell/LibraryVideoItem.h"
#include "app/Foundation/QtText.h"

namespace kelvara {

namespace fs = std::filesystem;
using Role = CandidateListModel::Role;

// Clips deleted while stills may still be made for them: a still finished after its clip's
// files were removed is removed again, so no orphan is left in the folder.
struct CandidatesViewModel::Tombstones {
  std::mutex mutex;
  // deleteClip adds an id once the clip's row is gone, and the stills worker looks it up after
  // finishing a still; both hold the mutex. A deletion whose row could not be removed adds
  // nothing.
  std::set<ClipID> deleted;
};

// The clips whose cards came on screen, in the order they asked; kept across runs of the same
// list, since cards are often made before the run that makes their stills begins.
struct CandidatesViewModel::StillWants {
  std::mutex mutex;
  // May hold the same clip more than once, since wantStill does not look for duplicates;
  // StillsRun::take skips the repeats.
  std::deque<ClipID> clips;
};

// What one run of stills makes next, shared with its worker: the clips the screen asked for
// first, then the rest in the list's order when the run began.
struct CandidatesViewModel::StillsRun {
  std::shared_ptr<StillWants> wants;
  // The fallback order, fixed when the run is set up. It also lists clips whose still already
  // exists; they are passed over because they are not in left.
  std::deque<ClipID> order;
  std::mutex mutex;
  std::set<ClipID> left;  // not yet taken by the worker

  // Hands out the next clip that still needs a still, or nothing when both queues are used up.
  // With wants B B, order A B C and all three left, the calls return B, A, C and then nothing. The
  // wants are looked at afresh on each call, so a card that comes on screen during the run goes
  // ahead of the remaining order.
  std::optional<ClipID> take() {
    // Both locks are taken in one step, which avoids a deadlock whatever order others use. The
    // wants are filled by wantStill while the worker is here.
    std::scoped_lock lock(wants->mutex, mutex);
    // What is made or taken already (a card shown again, a still found on disk) is skipped.
    for (auto* queue : {&wants->clips, &order}) {
      while (!queue->empty()) {
        const ClipID clip = queue->front();
        queue->pop_front();
        // erase returns 0 for a clip that is not left, so one test both checks and claims it.
        if (left.erase(clip)) return clip;
      }
    }
    return std::nullopt;
  }
};

namespace {

// Rows without a render path are not loaded, so a clip that was not rendered does not appear in
// the list or its counts.
constexpr std::string_view selectRenderedRows =
    "SELECT * FROM candidates WHERE video_id = ? AND render_path IS NOT NULL ORDER BY start_seconds";
// A clean re-render also ends a degraded stage: the clip now is what the new file shows.
constexpr std::string_view updateFramingIssue = "UPDATE candidates SET framing_issue = ?, stage = ? WHERE id = ?";
constexpr std::string_view deleteRow = "DELETE FROM candidates WHERE id = ?";
// The same 9:16 shape that the grid's cards reserve for the still.
constexpr platform::graphics::Size verticalStillSize{540, 960};

const platform::Logger& log() { return KelvaraLog::app(); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The overload with an error code returns false for a missing or unreadable path where the other
// one could throw.
bool isRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(fs::path(path), error);
}

QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(qs(path)); }

// Whether a stored path names something inside the video's folder (links resolved). The rows
// are a file the user can edit; a path elsewhere is never played, shown or taken for a render.
bool insideFolder(const std::string& path, const fs::path& folder) {
  std::error_code error;
  // weakly_canonical resolves links in the part of the path that exists and accepts a missing
  // tail, so a render whose file is gone can still be judged by its place.
  const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
  if (error) return false;
  const fs::path base = fs::weakly_canonical(folder, error);
  if (error) return false;
  const fs::path relative = resolved.lexically_relative(base);
  // Compares by path parts, not by text. For the folder /v/a, the path /v/a/x.mp4 gives x.mp4 and
  // passes; /v/ab/x.mp4 gives ../ab/x.mp4 and fails; the folder itself gives a single dot and
  // fails. An empty result means that no relative path exists.
  return !relative.empty() && *relative.begin() != fs::path("..") && relative != fs::path(".");
}

std::string describe(const std::exception_ptr& error) { return platform::localizedDescription(error); }

// The re-render's message for the editor: the older-version text for an outdated artifact, else
// the error's own description. A render that failed comes back as corruptedData carrying the
// render's own user text ("Kelvara could not write a file it needs…"); that text says what
// went wrong where the generic description would blame the saved data. The service's own
// fallback texts name the clip id and are not for people.
std::string rerenderMessage(const std::exception_ptr& error, const ClipID& clip) {
  try {
    // Rethrowing is how the stored exception's type is found out, so that a PipelineError can be
    // told from other errors.
    std::rethrow_exception(error);
  } catch (const PipelineError& e) {
    if (e.kind() == PipelineError::Kind::artifactSchemaOutdated) {
      return QCoreApplication::translate(
                 "CandidatesViewModel",
                 "This clip was made by an older version of Kelvara. Re-process the video to edit it.")
          .toStdString();
    }
    if (e.kind() == PipelineError::Kind::corruptedData && !e.text().empty() &&
        e.text().find(clip.uuidString()) == std::string::npos) {
      return e.text();
    }
    // Reached by the other kinds, and by corrupted data whose text is empty or names the clip.
    return e.localizedDescription();
  } catch (...) {
    return describe(std::current_exception());
  }
}

std::optional<platform::Json> readSmallJson(const ArtifactStore& store, std::string_view name, const VideoID& video,
                                            std::string* error = nullptr) {
  try {
    return store.readJson(name, video);
  } catch (...) {
    // A failed read becomes an empty result, and the reason is passed on just when the caller gave
    // a place for it. The result alone does not tell a missing file from a damaged one, which is
    // why loadEditState asks for the file's existence separately.
    if (error) *error = describe(std::current_exception());
    return std::nullopt;
  }
}

// What the load's worker brings back.
struct LoadResult {
  // Tells a failed read from a video without clips, since both can leave the list of candidates
  // empty.
  bool failed = false;
  std::string error;
  std::vector<Candidate> candidates;
  // Clips whose render was found on disk as a regular file. A clip can be in candidates and not
  // here; its card then counts as having no available render.
  std::set<ClipID> rendered;
  // A clip is listed twice when both of its paths were dropped.
  std::vector<ClipID> outsidePaths;  // clips whose stored render or still path was dropped
};

std::optional<DiscoverPass::ShortfallReport> readShortfall(const ArtifactStore& store, const VideoID& video) {
  try {
    return store.read<DiscoverPass::Output>(ArtifactStore::FileName::pass3Candidates, video).shortfall;
  } catch (...) {
    // The report only feeds an extra note above the list, so a file that is missing or cannot be
    // read counts as no report.
    return std::nullopt;
  }
}

}  // namespace

CandidatesViewModel::CandidatesViewModel(QObject* parent)
    : QObject(parent),
      tombstones_(std::make_shared<Tombstones>()),
      stillWants_(std::make_shared<StillWants>()),
      displayed_(new CandidateListModel(
          [this](const ClipID& clip, int row, int role) { return roleData(clip, row, role); }, this)),
      loads_(BackgroundWork::Order::serial) {}

CandidatesViewModel::~CandidatesViewModel() {
  // A run of stills goes on writing files, but stops before its next still.
  if (stillsCancelled_) stillsCancelled_->store(true);
}

// Records that a card came on screen. The ask is kept even with no run going, and a run in
// progress sees it at its next take(). Text that is not a clip id is ignored.
void CandidatesViewModel::wantStill(const QString& id) {
  const auto clip = parseId(id);
  if (!clip) return;
  std::lock_guard lock(stillWants_->mutex);
  stillWants_->clips.push_back(*clip);
  // Scrolling to and fro with no run to take them: the oldest asks matter least.
  if (stillWants_->clips.size() > 1024) stillWants_->clips.pop_front();
}

void CandidatesViewModel::clearStillWants() {
  std::lock_guard lock(stillWants_->mutex);
  stillWants_->clips.clear();
}

void CandidatesViewModel::componentComplete() {
  // Services that were set by hand win over the registry. The callback tests again because they
  // may have been set while it was waiting.
  if (services_.database) return;
  AppServices::whenReady(this, [this](const AppServices& registry) {
    if (const auto handles = registry.get<ServiceHandles>(); handles && !services_.database) setServices(*handles);
  });
}

void CandidatesViewModel::setServices(const ServiceHandles& services) {
  // Setting the same handles again is silent. New ones are announced, but no load starts here;
  // load() has to be called for that.
  if (services == services_) return;
  services_ = services;
  Q_EMIT servicesChanged();
}

// ---- Ids -------------------------------------------------------------------------------------

QString CandidatesViewModel::idText(const std::optional<ClipID>& id) { return id ? idText(*id) : QString(); }
QString CandidatesViewModel::idText(const ClipID& id) { return qs(id.uuidString()); }
std::optional<ClipID> CandidatesViewModel::parseId(const QString& text) {
  // Empty text means no clip. The setters for focus, drawer and pending preview pass this result
  // straight on, so an empty or malformed id clears them.
  if (text.isEmpty()) return std::nullopt;
  return ClipID::parse(text.toStdString());
}

// The pointer goes into candidates_ and is valid until that vector is changed or replaced, so look
// the clip up again after anything that may do so. Null means that the clip is not in the loaded
// list.
const Candidate* CandidatesViewModel::findCandidate(const ClipID& clip) const {
  const auto it = std::find_if(candidates_.begin(), candidates_.end(), [&](const Candidate& c) { return c.id == clip; });
  return it == candidates_.end() ? nullptr : &*it;
}
Candidate* CandidatesViewModel::findCandidate(const ClipID& clip) {
  // Casting const away is sound here because this overload is called on a non-const object.
  return const_cast<Candidate*>(std::as_const(*this).findCandidate(clip));
}

// Bundles pointers into candidates_ and clipCaptionCues_ for the clip_edits functions. It is meant
// to be used at once and not stored. Null cues mean that they were not loaded, which differs from
// an empty list, meaning that loading found none.
clip_edits::ClipContext CandidatesViewModel::contextOf(const ClipID& clip) const {
  clip_edits::ClipContext context;
  context.candidate = findCandidate(clip);
  if (const auto it = clipCaptionCues_.find(clip); it != clipCaptionCues_.end()) context.cues = &it->second;
  return context;
}

// ---- Video -----------------------------------------------------------------------------------

QVariant CandidatesViewModel::video() const { return LibraryVideoItem::toVariant(libraryVideo_); }
void CandidatesViewModel::setVideo(const QVariant& video) { setLibraryVideo(LibraryVideoItem::fromVariant(video)); }

void CandidatesViewModel::setLibraryVideo(const std::optional<LibraryVideo>& video) {
  if (video == libraryVideo_) return;
  // A changed record of the same video keeps the list, the selection and the edits; a different
  // id, or none, clears them. videoChanged comes last, so listeners find the new video together
  // with the emptied state.
  const bool sameVideo = video && libraryVideo_ && video->id == libraryVideo_->id;
  if (!sameVideo) resetForNewVideo();
  libraryVideo_ = video;
  Q_EMIT videoChanged();
}

QString CandidatesViewModel::videoId() const { return libraryVideo_ ? qs(libraryVideo_->id.uuidString()) : QString(); }

void CandidatesViewModel::resetForNewVideo() {
  // Raised before anything is cleared: completions compare the generation they started with to
  // this one, so work begun for the previous video can no longer fill the state of the next.
  ++generation_;
  loads_.invalidate();
  shortfallReads_.invalidate();
  renders_.invalidate();
  deletes_.invalidate();
  stills_.invalidate();
  // The worker sees the flag before its next still. One being made is finished and its file stays,
  // but its delivery then fails the generation check.
  if (stillsCancelled_) stillsCancelled_->store(true);
  stillsCancelled_.reset();

  candidates_.clear();
  availableRenderIds_.clear();
  live_ = {};
  clipCaptionCues_.clear();
  clipEdits_.clear();
  keptEditMembers_.clear();
  renderState_.clear();
  selectedIds_.clear();
  clearStillWants();
  // The rows go right after the data behind them and before the signals, so a listener does not
  // find rows whose clips no longer exist.
  displayed_->reset({});
  Q_EMIT candidatesChanged();
  Q_EMIT availableRenderIdsChanged();
  Q_EMIT clipEditsChanged();
  Q_EMIT editedCountChanged();
  Q_EMIT selectionChanged();

  // These setters come after candidates_ is cleared, because changing the filter or the sort order
  // rebuilds the shown rows, which here gives an empty list. Each one announces itself just when
  // its value differs from the default.
  setViewMode(CandidateViewMode::grid);
  setFilter(CandidateFilter::all);
  setSortOrder(CandidateSortOrder::bestFirst);
  deliveryShortfall_.reset();
  Q_EMIT deliveryShortfallChanged();
  setFocused(std::nullopt);
  setDrawer(std::nullopt);
  setPreviewClip(std::nullopt);
  setPendingPreview(std::nullopt);
  setDeleteError({});
  setLoaded(false);

  // Compared before the members are overwritten, so that one signal covers the whole group and is
  // sent just when a default differed.
  const bool defaultsChanged = !projectTaglineEnabled_ || projectTaglineCardStyle_ != TaglineCardStylePreset::titleCardWhite ||
                               projectTaglineCardFontScale_ != 1.0 || projectCaptionStyle_ != CaptionStylePreset::boldWord ||
                               projectCaptionFontScale_ != 1.0 || !(projectAccentPalette_ == AccentPalette::gold()) ||
                               !projectColdOpenEnabled_;
  projectTaglineEnabled_ = true;
  projectTaglineCardStyle_ = TaglineCardStylePreset::titleCardWhite;
  projectTaglineCardFontScale_ = 1.0;
  projectCaptionStyle_ = CaptionStylePreset::boldWord;
  projectCaptionFontScale_ = 1.0;
  projectAccentPalette_ = AccentPalette::gold();
  projectColdOpenEnabled_ = true;
  if (defaultsChanged) Q_EMIT projectDefaultsChanged();
  // Raised even if no default differed, because the live and applied edits were cleared as well.
  ++editRevision_;
  Q_EMIT editRevisionChanged();
}

// ---- The list --------------------------------------------------------------------------------

void CandidatesViewModel::setCandidates(std::vector<Candidate> candidates) {
  // A reload that brings the same clips leaves the rows, their cards and the waiting still
  // requests alone. Otherwise the model is reset and the cards are built again.
  if (candidates == candidates_) return;
  candidates_ = std::move(candidates);
  std::vector<ClipID> ids;
  // displayOrder returns positions in candidates_, not ids. The edited filter needs to know which
  // clips have an applied edit, so the keys of clipEdits_ are gathered for it; live changes do not
  // count.
  for (const auto i : clip_list::displayOrder(candidates_, filter_, sortOrder_, [this] {
         std::set<ClipID> edited;
         for (const auto& [clip, edit] : clipEdits_) edited.insert(clip);
         return edited;
       }())) {
    ids.push_back(candidates_[i].id);
  }
  clearStillWants();  // every card is made anew and asks again
  displayed_->reset(std::move(ids));
  Q_EMIT candidatesChanged();
  Q_EMIT editedCountChanged();
  Q_EMIT selectionChanged();
}

void CandidatesViewModel::setAvailableRenderIds(std::set<ClipID> ids) {
  if (ids == availableRenderIds_) return;
  std::set<ClipID> touched;
  // Finds the clips whose state flips: going from {A, B} to {B, C} touches A and C but not B. The
  // algorithm needs both ranges sorted, which std::set guarantees.
  std::set_symmetric_difference(ids.begin(), ids.end(), availableRenderIds_.begin(), availableRenderIds_.end(),
                                std::inserter(touched, touched.end()));
  // The new set has to be in place before the rows are refreshed, since a refresh makes the view
  // read the value again through roleData.
  availableRenderIds_ = std::move(ids);
  Q_EMIT availableRenderIdsChanged();
  for (const auto& clip : touched) clipChanged(clip, {Role::renderAvailableRole});
}

// Works the list out from candidates_, the filter, the sort order and the applied edits, not from
// the rows now in displayed_. That is what makes it usable as the target of an update.
std::vector<Candidate> CandidatesViewModel::displayedCandidates() const {
  std::set<ClipID> edited;
  for (const auto& [clip, edit] : clipEdits_) edited.insert(clip);
  std::vector<Candidate> out;
  for (const auto i : clip_list::displayOrder(candidates_, filter_, sortOrder_, edited)) out.push_back(candidates_[i]);
  return out;
}

// Brings the rows in line after a change of filter, order or edited clips, by an update instead of
// a reset so that cards can stay. The selection itself is left alone: a selected clip that becomes
// hidden stays selected.
void CandidatesViewModel::syncDisplayed() {
  std::vector<ClipID> ids;
  for (const auto& c : displayedCandidates()) ids.push_back(c.id);
  displayed_->update(ids);
  Q_EMIT selectionChanged();  // allShownSelected follows the shown clips
}

int CandidatesViewModel::editedCount() const {
  // Counts loaded clips that have an edit, not the size of clipEdits_, because the saved document
  // may hold edits for clips that are not in the list.
  return static_cast<int>(std::count_if(candidates_.begin(), candidates_.end(),
                                        [&](const Candidate& c) { return clipEdits_.contains(c.id); }));
}

int CandidatesViewModel::exportCount() const {
  // No selection stands for the whole list: of 9 clips, none selected gives 9 and two selected
  // gives 2. Selected clips that the filter hides are counted too.
  return selectedIds_.empty() ? candidateCount() : selectedCount();
}

bool CandidatesViewModel::allShownSelected() const {
  const auto& shown = displayed_->ids();
  // The empty test is needed because all_of is true for an empty range, which would show an empty
  // list as fully selected.
  return !shown.empty() && std::all_of(shown.begin(), shown.end(), [&](const ClipID& c) { return selectedIds_.contains(c); });
}

void CandidatesViewModel::setFilter(CandidateFilter filter) {
  if (filter == filter_) return;
  filter_ = filter;
  Q_EMIT filterChanged();
  syncDisplayed();
}
void CandidatesViewModel::setSortOrder(CandidateSortOrder order) {
  if (order == sortOrder_) return;
  sortOrder_ = order;
  Q_EMIT sortOrderChanged();
  syncDisplayed();
}
void CandidatesViewModel::setViewMode(CandidateViewMode mode) {
  if (mode == viewMode_) return;
  viewMode_ = mode;
  Q_EMIT viewModeChanged();
}
QString CandidatesViewModel::filterText() const { return rawName(filter_); }
void CandidatesViewModel::setFilterText(const QString& text) {
  // An unknown name is ignored and the present filter stays; the setters for sort order and view
  // mode do the same.
  if (const auto value = fromRaw<CandidateFilter>(text.toStdString())) setFilter(*value);
}
QString CandidatesViewModel::sortOrderText() const { return rawName(sortOrder_); }
void CandidatesViewModel::setSortOrderText(const QString& text) {
  if (const auto value = fromRaw<CandidateSortOrder>(text.toStdString())) setSortOrder(*value);
}
QString CandidatesViewModel::viewModeText() const { return rawName(viewMode_); }
void CandidatesViewModel::setViewModeText(const QString& text) {
  if (const auto value = fromRaw<CandidateViewMode>(text.toStdString())) setViewMode(*value);
}

void CandidatesViewModel::setDeliveryShortfall(const std::optional<DiscoverPass::ShortfallReport>& report) {
  deliveryShortfall_ = report;
  Q_EMIT deliveryShortfallChanged();
}

QString CandidatesViewModel::deliveryShortfallMessage() const {
  const auto note = clip_list::shortfallNote(deliveryShortfall_);
  if (!note) return {};
  if (note->kind == clip_list::ShortfallNote::Kind::fewerFound) {
    return tr("Found %1 strong moments that met the quality and boundary bar — you asked for up to %2.")
        .arg(note->first)
        .arg(note->second);
  }
  return tr("%1 more were found but skipped because their exact wording couldn't be matched to the audio.")
      .arg(note->first);
}

// ---- Roles -----------------------------------------------------------------------------------

std::optional<std::string> CandidatesViewModel::shownTagline(const Candidate& candidate) const {
  std::optional<std::string> edited;
  // The typed text and the chosen suggestion are looked up separately and passed as absent when
  // the editor has not set them, so that the rule in clip_list can tell an untouched tagline from
  // one typed as empty.
  if (const auto it = live_.taglineTextEdits.find(candidate.id); it != live_.taglineTextEdits.end()) edited = it->second;
  std::optional<std::int64_t> selected;
  if (const auto it = live_.taglineSelections.find(candidate.id); it != live_.taglineSelections.end()) {
    selected = it->second;
  }
  return clip_list::shownTagline(candidate, edited, selected);
}

// The data source of displayed_: each value is worked out from the present state when a view asks
// for it. A value that changes without a refresh of its row therefore stays old on screen. An
// unknown clip or role gives an invalid variant.
QVariant CandidatesViewModel::roleData(const ClipID& clip, int row, int role) const {
  const Candidate* c = findCandidate(clip);
  if (!c) return {};
  switch (role) {
    case Role::clipIdRole: return idText(clip);
    // The number shown on the card counts from 1, so row 0 gives 1.
    case Role::candidateIndexRole: return row + 1;
    case Role::startSecondsRole: return c->startSeconds;
    case Role::endSecondsRole: return c->endSeconds;
    case Role::thumbnailUrlRole: return c->thumbnailPath ? fileUrl(*c->thumbnailPath) : QUrl();
    // Depends on the row alone: row 0 gives 20, row 1 gives 37. This and the number above are the
    // two roles that the model announces itself when a row's clip changes.
    case Role::paletteSeedRole: return (row + 1) * 17 + 3;
    case Role::paletteIndexRole:
      // Taken from the video's id, so the cards of one video share a palette and differ by seed.
      return libraryVideo_ ? static_cast<int>(placeholderPaletteIndex(libraryVideo_->id)) : 0;
    case Role::stageRole: return rawName(c->stage);
    case Role::framingIssueRole: return c->framingIssue ? rawName(*c->framingIssue) : QString();
    case Role::renderAvailableRole: return availableRenderIds_.contains(clip);
    case Role::selectedRole: return selectedIds_.contains(clip);
    case Role::editedRole: return clipEdits_.contains(clip);
    case Role::focusedRole: return focused_ == clip;
    case Role::qualityScoreRole: return c->qualityScore ? QVariant(static_cast<qlonglong>(*c->qualityScore)) : QVariant();
    case Role::hasColdOpenRole: return c->coldOpen.has_value();
    case Role::coldOpenSecondsRole: return c->coldOpen ? c->coldOpen->endSeconds - c->coldOpen->startSeconds : 0.0;
    case Role::shownTaglineRole: return qs(shownTagline(*c).value_or(""));
    case Role::rankPositionRole: {
      // Ranked among all loaded clips, not the shown ones, so the filter and the sort order do not
      // change a clip's rank. 0 means unranked.
      const auto rank = clip_list::rankPosition(candidates_, clip);
      return rank ? static_cast<int>(rank->position) : 0;
    }
    case Role::rankCountRole: {
      const auto rank = clip_list::rankPosition(candidates_, clip);
      return rank ? static_cast<int>(rank->count) : 0;
    }
    case Role::defectTextsRole: {
      QStringList texts;
      if (c->defects) {
        for (const auto& code : *c->defects) texts << qs(Candidate::defectDisplayText(code));
      }
      return texts;
    }
    default: return {};
  }
}

void CandidatesViewModel::clipChanged(const ClipID& clip, const QList<int>& roles) {
  // Does nothing for a hidden clip, and an empty role list means every role. The counter below
  // goes up in either case, since the editor may be open on a clip that has no row.
  displayed_->refresh(clip, roles);
  ++editRevision_;
  Q_EMIT editRevisionChanged();
}

// ---- Selection -------------------------------------------------------------------------------

void CandidatesViewModel::setSelectedIds(std::set<ClipID> ids, bool always) {
  // With always set, selectionChanged is sent even if the set is the same. Deletion needs this,
  // because the answers built on the selection also depend on the list, which has changed by then.
  if (!always && ids == selectedIds_) return;
  std::set<ClipID> touched;
  std::set_symmetric_difference(ids.begin(), ids.end(), selectedIds_.begin(), selectedIds_.end(),
                                std::inserter(touched, touched.end()));
  selectedIds_ = std::move(ids);
  // Just the rows whose state flipped are refreshed, so a change to one clip does not make the
  // other cards read again.
  for (const auto& clip : touched) displayed_->refresh(clip, {Role::selectedRole});
  Q_EMIT selectionChanged();
}

void CandidatesViewModel::toggleSelection(const QString& id) {
  const auto clip = parseId(id);
  if (!clip) return;
  auto ids = selectedIds_;
  // erase returns 0 when the clip was not selected, and then it is added; otherwise it is already
  // out.
  if (!ids.erase(*clip)) ids.insert(*clip);
  setSelectedIds(std::move(ids), true);
}

void CandidatesViewModel::selectAll() {
  const auto& shown = displayed_->ids();
  // Replaces the selection instead of adding to it: with A selected but hidden and B and C shown,
  // the result is B and C.
  setSelectedIds(std::set<ClipID>(shown.begin(), shown.end()), false);
}

void CandidatesViewModel::clearSelection() { setSelectedIds({}, true); }

bool CandidatesViewModel::isSelected(const QString& id) const {
  const auto clip = parseId(id);
  return clip && selectedIds_.contains(*clip);
}

bool CandidatesViewModel::isEdited(const QString& id) const {
  const auto clip = parseId(id);
  return clip && clipEdits_.contains(*clip);
}

QVariant CandidatesViewModel::rankPosition(const QString& id) const {
  const auto clip = parseId(id);
  if (!clip) return {};
  const auto rank = clip_list::rankPosition(candidates_, *clip);
  // An unranked clip gives an invalid variant, while the role in roleData gives 0 for it.
  if (!rank) return {};
  return QVariantMap{{QStringLiteral("position"), static_cast<int>(rank->position)},
                     {QStringLiteral("count"), static_cast<int>(rank->count)}};
}

// ---- Focus, drawer, preview ------------------------------------------------------------------

void CandidatesViewModel::setFocused(std::optional<ClipID> id) {
  if (id == focused_) return;
  // The previous clip is remembered because two rows change, the one that loses the focus and the
  // one that gains it. Both are refreshed after focused_ is set, so that they read the new state.
  const auto previous = focused_;
  focused_ = id;
  if (previous) displayed_->refresh(*previous, {Role::focusedRole});
  if (focused_) displayed_->refresh(*focused_, {Role::focusedRole});
  Q_EMIT focusedCandidateIdChanged();
}
void CandidatesViewModel::setFocusedCandidateId(const QString& id) { setFocused(parseId(id)); }

void CandidatesViewModel::setDrawer(std::optional<ClipID> id) {
  if (id == drawer_) return;
  drawer_ = id;
  Q_EMIT drawerIdChanged();
}
void CandidatesViewModel::setDrawerId(const QString& id) { setDrawer(parseId(id)); }

void CandidatesViewModel::setPendingPreview(std::optional<ClipID> id) {
  if (id == pendingPreview_) return;
  pendingPreview_ = id;
  Q_EMIT pendingPreviewIdChanged();
}
void CandidatesViewModel::setPendingPreviewId(const QString& id) { setPendingPreview(parseId(id)); }

void CandidatesViewModel::setPreviewClip(std::optional<PreviewItem> item) {
  // Compares the whole item, so opening the preview that is already open sends no signal.
  if (item == previewClip_) return;
  previewClip_ = std::move(item);
  Q_EMIT previewChanged();
}

void CandidatesViewModel::openPreview(const QString& id) {
  const auto clip = parseId(id);
  if (!clip) return;
  const Candidate* c = findCandidate(*clip);
  if (!c || !c->renderPath) return;
  setPreviewClip(PreviewItem{*clip, fileUrl(*c->renderPath)});
}

void CandidatesViewModel::dismissPreview() { setPreviewClip(std::nullopt); }

void CandidatesViewModel::openEditor(const QString& id) {
  const auto clip = parseId(id);
  if (!clip) return;
  setFocused(clip);
  setDrawer(clip);
}

// Clears the drawer alone; the focus stays on the clip that was being edited.
void CandidatesViewModel::closeEditor() { setDrawer(std::nullopt); }

void CandidatesViewModel::openPendingPreview() {
  if (!pendingPreview_) return;
  const auto clip = *pendingPreview_;
  // Cleared before the preview opens, so a second call finds nothing to open. The id is copied
  // first because this call empties the optional it came from.
  setPendingPreview(std::nullopt);
  openPreview(idText(clip));
}

void CandidatesViewModel::setLoaded(bool loaded) {
  if (loaded == loaded_) return;
  loaded_ = loaded;
  Q_EMIT loadedChanged();
}

void CandidatesViewModel::setDeleteError(const QString& text) {
  if (text == deleteError_) return;
  deleteError_ = text;
  Q_EMIT deleteErrorChanged();
}

// ---- Notifications ---------------------------------------------------------------------------

void CandidatesViewModel::postRestyle() {
  if (!libraryVideo_) return;
  AppNotificationCenter::defaultCenter().post(app_notification::restyleVideo, {},
                                              app_notification::videoIdUserInfo(libraryVideo_->id));
}

void CandidatesViewModel::postReanalyze() {
  if (!libraryVideo_) return;
  AppNotificationCenter::defaultCenter().post(app_notification::reanalyzeVideo, {},
                                              app_notification::videoIdUserInfo(libraryVideo_->id));
}

void CandidatesViewModel::postExport() {
  // The ids come from the selection and not from the shown rows, so hidden selected clips are
  // included. With nothing selected the list goes out empty, the case that exportCount counts as
  // every clip.
  QStringList ids;
  for (const auto& clip : selectedIds_) ids << idText(clip);
  AppNotificationCenter::defaultCenter().post(app_notification::exportClips, {},
                                              QVariantMap{{app_notification::clipIdsKey, ids}});
}

// ---- Load ------------------------------------------------------------------------------------

void CandidatesViewModel::load() {
  // Without a video or a database nothing starts and loaded stays as it is, so load() has to be
  // called again once both are set.
  if (!libraryVideo_ || !services_.database) return;
  const VideoID video = libraryVideo_->id;
  // Kept with the request so that the completion can tell whether the video was changed while the
  // worker was reading.
  const auto generation = generation_;
  loads_.replace(
      [database = services_.database, store = services_.artifactStore, video] {
        LoadResult result;
        try {
          const auto records = database->read([&](platform::Database& db) {
            return CandidateRecord::fetchAll(db, selectRenderedRows, {video.uuidString()});
          });
          const fs::path folder = store ? store->directory(video) : fs::path();
          for (const auto& record : records) {
            auto candidate = record.toCandidate(video);
            // A row that cannot be turned into a candidate is left out, and the others still load.
            if (!candidate) continue;
            for (auto* stored : {&candidate->renderPath, &candidate->thumbnailPath}) {
              if (*stored && store && !insideFolder(**stored, folder)) {
                result.outsidePaths.push_back(candidate->id);
                // Drops the path, not the clip. This happens before the file test below, so a
                // dropped render path does not count as an available render.
                stored->reset();
              }
            }
            if (candidate->renderPath && isRegularFile(*candidate->renderPath)) result.rendered.insert(candidate->id);
            result.candidates.push_back(std::move(*candidate));
          }
        } catch (...) {
          // The exception is carried back as text; rows gathered before it are not used.
          result.failed = true;
          result.error = describe(std::current_exception());
        }
        return result;
      },
      [this, generation](LoadResult result) {
        if (generation != generation_) return;
        if (result.failed) {
          log().error("Failed to load candidates: %@", result.error);
          // The list stays as it was, but loading is marked as finished so that the screen does
          // not go on waiting.
          setLoaded(true);
          return;
        }
        for (const auto& clip : result.outsidePaths) {
          log().error("Ignored a stored path outside the video's folder for clip %s", clip.uuidString());
        }
        // The order matters here. The clips come first because the steps after them refer to those
        // clips, and the stills come after the edits because they follow the shown order, which
        // the edited filter can change. Loaded is set last, when rows, renders and edits agree.
        setCandidates(std::move(result.candidates));
        setAvailableRenderIds(std::move(result.rendered));
        clearSelection();
        loadEditState();
        loadDeliveryShortfall();
        generateVerticalStills();
        setLoaded(true);
      });
}

void CandidatesViewModel::loadEditState() {
  // Unlike the rows, the two files are read right here and not on a worker. The render settings go
  // first, so the project's defaults are in place when the edits are announced.
  if (!libraryVideo_ || !services_.artifactStore) return;
  const ArtifactStore& store = *services_.artifactStore;
  const VideoID video = libraryVideo_->id;
  applyRenderSettingsText(readSmallJson(store, ArtifactStore::FileName::renderSettings, video));
  const bool exists = store.exists(ArtifactStore::FileName::clipEdits, video);
  std::string error;
  std::optional<platform::Json> document;
  if (exists) document = readSmallJson(store, ArtifactStore::FileName::clipEdits, video, &error);
  applyEditDocument(document, exists, std::move(error));
}

void CandidatesViewModel::applyRenderSettingsText(const std::optional<platform::Json>& json) {
  // No settings file keeps the present defaults, which for a newly chosen video are those set by
  // resetForNewVideo.
  if (!json) return;
  RenderSettings settings;
  try {
    // Decoded into a local first, so settings that cannot be read leave all the members as they
    // were instead of changing some of them.
    settings = RenderSettings::fromJson(*json);
  } catch (...) {
    return;
  }
  // There is no separate switch for the tagline in the settings: the style none means off. This
  // has to be compared before the assignments below.
  const bool changed = projectTaglineEnabled_ != (settings.taglineCardStyle != TaglineCardStylePreset::none) ||
                       projectTaglineCardStyle_ != settings.taglineCardStyle ||
                       projectTaglineCardFontScale_ != settings.taglineCardFontScale ||
                       projectCaptionStyle_ != settings.captionStyle ||
                       projectCaptionFontScale_ != settings.captionFontScale ||
                       !(projectAccentPalette_ == settings.accentPalette) ||
                       projectColdOpenEnabled_ != settings.coldOpenEnabled;
  projectTaglineEnabled_ = settings.taglineCardStyle != TaglineCardStylePreset::none;
  projectTaglineCardStyle_ = settings.taglineCardStyle;
  projectTaglineCardFontScale_ = settings.taglineCardFontScale;
  projectCaptionStyle_ = settings.captionStyle;
  projectCaptionFontScale_ = settings.captionFontScale;
  projectAccentPalette_ = settings.accentPalette;
  projectColdOpenEnabled_ = settings.coldOpenEnabled;
  if (changed) Q_EMIT projectDefaultsChanged();
}

void CandidatesViewModel::applyEditDocument(const std::optional<platform::Json>& json, bool exists,
                                            std::string readError) {
  if (!exists) {
    // The file is gone (a restyle removes it): no clip keeps an applied edit from before.
    keptEditMembers_.clear();
    setClipEdits({});
    return;
  }
  clip_edits::LoadedDocument loaded;
  try {
    // The file exists but could not be read. Throwing sends this case through the same handler as
    // a document that cannot be decoded.
    if (!json) throw std::runtime_error(readError);
    loaded = clip_edits::decodeDocument(*json);
  } catch (const std::exception& error) {
    log().error("clip_edits.json decode failed — resetting clip edits to AI default: %s",
                readError.empty() ? std::string(error.what()) : readError);
    return;
  }
  for (const auto& [key, reason] : loaded.failures) {
    log().error("clip_edits.json: the edit of clip %s could not be read and is kept as it is: %s", key, reason);
  }
  // Entries that could not be decoded are kept in raw form and handed back to encodeDocument on
  // the next save, so that saving one clip's edit does not lose another's.
  keptEditMembers_ = std::move(loaded.keptMembers);
  for (const auto& [clip, edit] : loaded.edits) {
    // The live layer takes over the saved edits so that the editor starts from them. This loop has
    // to run before loaded.edits is moved away below.
    live_.adopt(clip, edit);
    Q_EMIT liveEditChanged(idText(clip));
    clipChanged(clip, {Role::shownTaglineRole});
  }
  setClipEdits(std::move(loaded.edits));
}

void CandidatesViewModel::setClipEdits(std::map<ClipID, ClipEdit> edits) {
  if (edits == clipEdits_) return;
  std::set<ClipID> touched;
  for (const auto& [clip, edit] : edits) touched.insert(clip);
  // The old keys are added too, because a clip that loses its edit must drop its mark. Going from
  // {A} to {B} refreshes A and B. This has to happen before clipEdits_ is replaced.
  for (const auto& [clip, edit] : clipEdits_) touched.insert(clip);
  clipEdits_ = std::move(edits);
  Q_EMIT clipEditsChanged();
  Q_EMIT editedCountChanged();
  for (const auto& clip : touched) clipChanged(clip, {Role::editedRole});
  // With this filter on, the keys of clipEdits_ decide which rows are shown, so gaining or losing
  // an edit can add or remove a row.
  if (filter_ == CandidateFilter::edited) syncDisplayed();
}

void CandidatesViewModel::loadDeliveryShortfall() {
  if (!libraryVideo_ || !services_.artifactStore) return;
  const auto generation = generation_;
  // Read separately from the rows, so the note can appear after the list is already marked as
  // loaded.
  shortfallReads_.replace([store = services_.artifactStore, video = libraryVideo_->id] { return readShortfall(*store, video); },
                          [this, generation](std::optional<DiscoverPass::ShortfallReport> report) {
                            if (generation == generation_) setDeliveryShortfall(report);
                          });
}

// ---- Edits -----------------------------------------------------------------------------------

ClipEdit CandidatesViewModel::currentEdit(const ClipID& clip) const {
  return clip_edits::currentEdit(live_, clip, contextOf(clip));
}

ClipEdit CandidatesViewModel::appliedEdit(const ClipID& clip) const {
  const auto it = clipEdits_.find(clip);
  // A clip without an entry stands at the default edit. applyAndRerender keeps to this by erasing
  // the entry when a default edit is applied.
  return it == clipEdits_.end() ? ClipEdit::defaultEdit() : it->second;
}

std::optional<std::string> CandidatesViewModel::taglineTextOverride(const ClipID& clip) const {
  return clip_edits::taglineTextOverride(live_, clip, contextOf(clip));
}

std::optional<std::vector<std::string>> CandidatesViewModel::captionTextOverrides(const ClipID& clip) const {
  return clip_edits::captionTextOverrides(live_, clip, contextOf(clip));
}

// There is no flag for changes: the two layers are compared by value, so a setting put back to
// what was applied no longer counts as a change.
bool CandidatesViewModel::hasUnappliedChanges(const ClipID& clip) const { return !(currentEdit(clip) == appliedEdit(clip)); }

int CandidatesViewModel::changeCount(const ClipID& clip) const {
  return clip_edits::changeCount(currentEdit(clip), appliedEdit(clip));
}

template <class Map, class Value>
void CandidatesViewModel::setLiveValue(Map& map, const ClipID& clip, Value value) {
  // The common path of the setters that change one live value: store it, tell the editor, then
  // refresh the card. The tagline role is announced whichever map changed; for the other values it
  // is the raised editRevision_ that makes readers ask again.
  map.insert_or_assign(clip, std::move(value));
  Q_EMIT liveEditChanged(idText(clip));
  clipChanged(clip, {Role::shownTaglineRole});
}

template <class Map>
void CandidatesViewModel::eraseLiveValue(Map& map, const ClipID& clip) {
  // Taking the entry out means no override for this clip, which is not the same as an override
  // that happens to equal the default.
  map.erase(clip);
  Q_EMIT liveEditChanged(idText(clip));
  clipChanged(clip, {Role::shownTaglineRole});
}

void CandidatesViewModel::resetEdits(const ClipID& clip) {
  // Clears the live layer alone. The applied edit and its saved copy stay until the next
  // re-render, so a clip with an applied edit can show unapplied changes after this.
  live_.reset(clip);
  Q_EMIT liveEditChanged(idText(clip));
  clipChanged(clip, {Role::shownTaglineRole});
}

void CandidatesViewModel::selectTagline(std::int64_t index, const ClipID& clip) {
  live_.taglineSelections.insert_or_assign(clip, index);
  // Choosing a suggestion discards text typed earlier. Both maps change before the signals, so a
  // reader does not see the new choice with the old text.
  live_.taglineTextEdits.erase(clip);
  Q_EMIT liveEditChanged(idText(clip));
  clipChanged(clip, {Role::shownTaglineRole});
}

void CandidatesViewModel::persistClipEdits() {
  if (!libraryVideo_ || !services_.artifactStore) return;
  // Writes the applied edits and the raw entries that could not be decoded. Live changes are not
  // saved until a re-render applies them. A write error leaves this method as an exception, and
  // the callers in this file log it and go on.
  services_.artifactStore->writeJson(clip_edits::encodeDocument(clipEdits_, keptEditMembers_),
                                     ArtifactStore::FileName::clipEdits, libraryVideo_->id);
}

void CandidatesViewModel::resetEdits(const QString& id) {
  if (const auto clip = parseId(id)) resetEdits(*clip);
}
void CandidatesViewModel::selectTagline(int index, const QString& id) {
  if (const auto clip = parseId(id)) selectTagline(index, *clip);
}
void CandidatesViewModel::setTaglineText(const QString& id, const QString& text) {
  if (const auto clip = parseId(id)) setLiveValue(live_.taglineTextEdits, *clip, text.toStdString());
}
void CandidatesViewModel::setCaptionsEnabled(const QString& id, bool enabled) {
  if (const auto clip = parseId(id)) setLiveValue(live_.captionOverrides, *clip, enabled);
}
void CandidatesViewModel::setTaglineEnabled(const QString& id, bool enabled) {
  if (const auto clip = parseId(id)) setLiveValue(live_.taglineEnabledOverrides, *clip, enabled);
}
void CandidatesViewModel::setIntroEnabled(const QString& id, bool enabled) {
  if (const auto clip = parseId(id)) setLiveValue(live_.introEnabledOverrides, *clip, enabled);
}
void CandidatesViewModel::setTaglineStyle(const QString& id, const QString& style) {
  const auto clip = parseId(id);
  const auto preset = fromRaw<TaglineCardStylePreset>(style.toStdString());
  // Both the id and the style name must be known; otherwise the present style stays.
  if (clip && preset) setLiveValue(live_.taglineStyleOverrides, *clip, *preset);
}
void CandidatesViewModel::setCaptionStyle(const QString& id, const QString& style) {
  const auto clip = parseId(id);
  const auto preset = fromRaw<CaptionStylePreset>(style.toStdString());
  if (clip && preset) setLiveValue(live_.captionStyleOverrides, *clip, *preset);
}
void CandidatesViewModel::setTaglineFontScale(const QString& id, double scale) {
  const auto clip = parseId(id);
  // NaN and infinity are refused. NaN is not equal even to itself, so a stored one could keep the
  // live edit different from the applied one for good.
  if (clip && std::isfinite(scale)) setLiveValue(live_.taglineFontScaleOverrides, *clip, scale);
}
void CandidatesViewModel::setCaptionFontScale(const QString& id, double scale) {
  const auto clip = parseId(id);
  if (clip && std::isfinite(scale)) setLiveValue(live_.captionFontScaleOverrides, *clip, scale);
}

void CandidatesViewModel::clearTaglineStyle(const QString& id) {
  if (const auto clip = parseId(id)) eraseLiveValue(live_.taglineStyleOverrides, *clip);
}
void CandidatesViewModel::clearTaglineFontScale(const QString& id) {
  if (const auto clip = parseId(id)) eraseLiveValue(live_.taglineFontScaleOverrides, *clip);
}
void CandidatesViewModel::clearCaptionStyle(const QString& id) {
  if (const auto clip = parseId(id)) eraseLiveValue(live_.captionStyleOverrides, *clip);
}
void CandidatesViewModel::clearCaptionFontScale(const QString& id) {
  if (const auto clip = parseId(id)) eraseLiveValue(live_.captionFontScaleOverrides, *clip);
}

QVariantMap CandidatesViewModel::currentEdit(const QString& id) const {
  const auto clip = parseId(id);
  if (!clip) return {};
  const ClipEdit e = currentEdit(*clip);
  QVariantMap map{{QStringLiteral("taglineIndex"), static_cast<qint64>(e.taglineIndex)},
                  {QStringLiteral("captionsEnabled"), e.captionsEnabled},
                  {QStringLiteral("taglineEnabled"), e.taglineEnabled},
                  {QStringLiteral("introEnabled"), e.introEnabled}};
  // Optional settings are left out of the map when unset, so a missing key tells QML that the clip
  // has no value of its own for them.
  if (e.taglineText) map.insert(QStringLiteral("taglineText"), qs(*e.taglineText));
  if (e.taglineStyle) map.insert(QStringLiteral("taglineStyle"), rawName(*e.taglineStyle));
  if (e.taglineFontScale) map.insert(QStringLiteral("taglineFontScale"), *e.taglineFontScale);
  if (e.captionStyle) map.insert(QStringLiteral("captionStyle"), rawName(*e.captionStyle));
  if (e.captionFontScale) map.insert(QStringLiteral("captionFontScale"), *e.captionFontScale);
  if (e.captionTextOverrides) {
    QStringList lines;
    for (const auto& line : *e.captionTextOverrides) lines << qs(line);
    map.insert(QStringLiteral("captionTextOverrides"), lines);
  }
  return map;
}

bool CandidatesViewModel::hasUnappliedChanges(const QString& id) const {
  const auto clip = parseId(id);
  return clip && hasUnappliedChanges(*clip);
}
int CandidatesViewModel::changeCount(const QString& id) const {
  const auto clip = parseId(id);
  return clip ? changeCount(*clip) : 0;
}
QString CandidatesViewModel::shownTagline(const QString& id) const {
  const auto clip = parseId(id);
  const Candidate* c = clip ? findCandidate(*clip) : nullptr;
  return c ? qs(shownTagline(*c).value_or("")) : QString();
}

QString CandidatesViewModel::projectTaglineCardStyleText() const { return rawName(projectTaglineCardStyle_); }
QString CandidatesViewModel::projectCaptionStyleText() const { return rawName(projectCaptionStyle_); }

// ---- Re-render -------------------------------------------------------------------------------

bool CandidatesViewModel::isRendering(const ClipID& clip) const {
  const auto it = renderState_.find(clip);
  return it != renderState_.end() && it->second.kind == RenderState::Kind::rendering;
}
bool CandidatesViewModel::isRendering(const QString& id) const {
  const auto clip = parseId(id);
  return clip && isRendering(*clip);
}
QString CandidatesViewModel::renderError(const QString& id) const {
  const auto clip = parseId(id);
  if (!clip) return {};
  const auto it = renderState_.find(*clip);
  // The text is given for a failed render alone; a clip without a state, or with another one,
  // gives an empty string.
  return it != renderState_.end() && it->second.kind == RenderState::Kind::failed ? qs(it->second.message) : QString();
}

std::optional<QUrl> CandidatesViewModel::renderURL(const ClipID& clip) const {
  // A stored path is not enough: the clip must be among those whose file was found at load or
  // written by a re-render since.
  if (!availableRenderIds_.contains(clip)) return std::nullopt;
  const Candidate* c = findCandidate(clip);
  if (!c || !c->renderPath) return std::nullopt;
  return fileUrl(*c->renderPath);
}
QUrl CandidatesViewModel::renderUrl(const QString& id) const {
  const auto clip = parseId(id);
  return clip ? renderURL(*clip).value_or(QUrl()) : QUrl();
}

bool CandidatesViewModel::renderedClipHasHook(const ClipID& clip) const {
  const Candidate* c = findCandidate(clip);
  // The render draws a teaser only with the project's cold open on.
  if (!c || !clip_list::usableColdOpen(*c) || !projectColdOpenEnabled_) return false;
  if (!renderURL(clip)) return false;
  // Asks the applied edit and not the live one, because the file on disk was made with the former.
  // Switching the intro in the editor changes this answer after a re-render.
  return appliedEdit(clip).introEnabled;
}
bool CandidatesViewModel::renderedClipHasHook(const QString& id) const {
  const auto clip = parseId(id);
  return clip && renderedClipHasHook(*clip);
}

void CandidatesViewModel::setRenderState(const ClipID& clip, std::optional<RenderState> state) {
  if (state) {
    renderState_.insert_or_assign(clip, *state);
  } else {
    // No state removes the entry altogether, which deleteClip uses so that nothing is left of the
    // clip.
    renderState_.erase(clip);
  }
  Q_EMIT renderStateChanged(idText(clip));
  clipChanged(clip, {});
}

void CandidatesViewModel::applyAndRerender(const QString& id) {
  const auto clip = parseId(id);
  // One render per clip at a time: the state is set to rendering before the work starts, so a
  // second call for the same clip ends here.
  if (!clip || isRendering(*clip)) return;
  const Candidate* candidate = findCandidate(*clip);
  if (!candidate || !libraryVideo_) return;
  if (!services_.renderer || !services_.artifactStore || !services_.database) return;
  // A snapshot taken at the start. The same value is rendered and later recorded as applied, so
  // changes made in the editor meanwhile remain unapplied changes.
  const ClipEdit edit = currentEdit(*clip);
  setRenderState(*clip, RenderState{RenderState::Kind::rendering, {}});

  struct Outcome {
    // Set whenever error is null. The completion relies on this when it reads the result after
    // testing for an error.
    std::optional<RenderResult> result;
    std::exception_ptr error;
    std::string verdictError;  // the framing verdict's write, when it failed
  };
  const auto generation = generation_;
  // The video, the candidate, the edit and the service handles are copied in, so the worker does
  // not touch members that may change or go away while it renders.
  renders_.run(
      [video = *libraryVideo_, candidate = *candidate, edit, services = services_] {
        Outcome outcome;
        try {
          outcome.result = ClipRenderService::rerender(video, candidate, edit, *services.renderer, services.llmService,
                                                       *services.artifactStore);
        } catch (...) {
          outcome.error = std::current_exception();
          return outcome;
        }
        // A separate block, because the new file is already made at this point: a failed write of
        // the verdict is reported by itself and does not turn the render into a failure.
        try {
          const auto issue = outcome.result->framingIssue;
          services.database->write([&](platform::Database& db) {
            // A clean render writes NULL, which clears an issue left by the previous one.
            db.execute(updateFramingIssue,
                       {issue ? platform::DatabaseValue(std::string(toRaw(*issue))) : platform::DatabaseValue(),
                        platform::DatabaseValue(std::string(toRaw(CandidateStage::rendered))),
                       platform::DatabaseValue(candidate.id.uuidString())});
          });
        } catch (...) {
          outcome.verdictError = describe(std::current_exception());
        }
        return outcome;
      },
      [this, clip = *clip, edit, generation](Outcome outcome) {
        // The state now belongs to another video. Going on would mix this clip's edit into it, and
        // persistClipEdits would write to the other video's file.
        if (generation != generation_) return;
        if (outcome.error) {
          const std::string message = rerenderMessage(outcome.error, clip);
          // The drawer stays open and the live edit is untouched, so the message can be shown
          // there and the user can try again.
          setRenderState(clip, RenderState{RenderState::Kind::failed, message});
          log().error("Re-render failed for clip %s: %s", clip.uuidString(), describe(outcome.error));
          return;
        }
        // A changed copy goes through the setter, which compares it with the old set to find the
        // rows to refresh.
        auto rendered = availableRenderIds_;
        rendered.insert(clip);
        setAvailableRenderIds(std::move(rendered));
        // loadCaptionCues skips clips it already holds, so the old lines must go before those of
        // the new render can be read.
        if (clipCaptionCues_.erase(clip)) Q_EMIT clipCaptionCuesChanged(idText(clip));
        // Looked up again instead of using the worker's copy, because candidates_ may have been
        // replaced while the render ran.
        if (Candidate* c = findCandidate(clip)) {
          c->framingIssue = outcome.result->framingIssue;
          c->stage = CandidateStage::rendered;
          Q_EMIT candidatesChanged();
          clipChanged(clip, {Role::framingIssueRole, Role::stageRole});
        }
        if (!outcome.verdictError.empty()) {
          log().error("Failed to persist framing verdict for clip %s: %s", clip.uuidString(), outcome.verdictError);
        }
        auto edits = clipEdits_;
        // A default edit is stored as no entry, so a clip rendered back to its defaults leaves the
        // edited filter and the edited count.
        if (edit == ClipEdit::defaultEdit()) {
          edits.erase(clip);
        } else {
          edits.insert_or_assign(clip, edit);
        }
        setClipEdits(std::move(edits));
        try {
          persistClipEdits();
        } catch (...) {
          // The render is done and its edit stays applied in memory, so a failed save is logged
          // and the steps below still run.
          log().error("Failed to persist clip edits for %s: %s", clip.uuidString(), describe(std::current_exception()));
        }
        setRenderState(clip, RenderState{RenderState::Kind::idle, {}});
        // Set before the drawer closes, so whoever reacts to the drawer closing already finds the
        // clip and can call openPendingPreview.
        setPendingPreview(clip);
        setDrawer(std::nullopt);
      });
}

// ---- Deletion --------------------------------------------------------------------------------

void CandidatesViewModel::deleteClip(const QString& id) {
  const auto clip = parseId(id);
  // Refused while the clip is rendering, since the render could write again the files that are
  // removed here.
  if (!clip || isRendering(*clip) || !libraryVideo_) return;
  if (!services_.database || !services_.artifactStore) return;
  setPendingPreview(std::nullopt);
  setDeleteError({});

  struct Outcome {
    // When this is set the worker stopped at the row, so no file was removed and no tombstone was
    // left.
    std::exception_ptr rowError;
    std::vector<std::pair<std::string, std::string>> fileErrors;  // (file name, description)
  };
  const auto generation = generation_;
  deletes_.run(
      [database = services_.database, store = services_.artifactStore, tombstones = tombstones_,
       video = libraryVideo_->id, clip = *clip] {
        Outcome outcome;
        try {
          // The row goes first. If that fails, the clip is still whole; the other way round, a
          // failure would leave a row pointing at files that are gone.
          database->write([&](platform::Database& db) { db.execute(deleteRow, {clip.uuidString()}); });
        } catch (...) {
          outcome.rowError = std::current_exception();
          return outcome;
        }
        std::lock_guard lock(tombstones->mutex);  // a still finishing now waits, then sees the mark
        // The lock is held until the files are removed. A still finished earlier is deleted by the
        // loop below; one finished later finds this mark and is deleted by its own worker.
        tombstones->deleted.insert(clip);
        for (const auto& name : {ArtifactStore::FileName::render(clip), ArtifactStore::FileName::vstill(clip),
                                 ArtifactStore::FileName::thumb(clip), ArtifactStore::FileName::captions(clip),
                                 ArtifactStore::FileName::cropTrack(clip)}) {
          // Each file has its own try block, so one that cannot be removed does not keep the
          // others on disk.
          try {
            store->remove(name, video);
          } catch (...) {
            outcome.fileErrors.emplace_back(name, describe(std::current_exception()));
          }
        }
        return outcome;
      },
      [this, clip = *clip, generation](Outcome outcome) {
        if (generation != generation_) return;
        if (outcome.rowError) {
          const auto description = describe(outcome.rowError);
          log().error("Failed to delete clip %s: %s", clip.uuidString(), description);
          // The editor stays open so that it can say so; the clip and its files stay.
          setDeleteError(tr("The clip couldn't be deleted: %1").arg(qs(description)));
          return;
        }
        for (const auto& [name, description] : outcome.fileErrors) {
          log().error("Failed to delete artifact %s for clip %s: %s", name, clip.uuidString(), description);
        }
        if (drawer_ == clip) setDrawer(std::nullopt);
        resetEdits(clip);
        auto remaining = candidates_;
        std::erase_if(remaining, [&](const Candidate& c) { return c.id == clip; });
        // The list must be shortened before displayed_ is updated, because the target order is
        // worked out from candidates_.
        candidates_ = std::move(remaining);
        // setCandidates would reset the model and rebuild the cards; an update takes out one row
        // and leaves the rest in place.
        displayed_->update([this] {
          std::vector<ClipID> ids;
          for (const auto& c : displayedCandidates()) ids.push_back(c.id);
          return ids;
        }());
        // The update announces places, not ranks, and a deletion can shift both rank values of the
        // others: without #2 of 9, the former #3 becomes #2 of 8.
        displayed_->refreshAll({Role::rankPositionRole, Role::rankCountRole});
        Q_EMIT candidatesChanged();
        auto rendered = availableRenderIds_;
        rendered.erase(clip);
        setAvailableRenderIds(std::move(rendered));
        auto selected = selectedIds_;
        selected.erase(clip);
        setSelectedIds(std::move(selected), true);
        if (renderState_.contains(clip)) setRenderState(clip, std::nullopt);
        if (clipCaptionCues_.erase(clip)) Q_EMIT clipCaptionCuesChanged(idText(clip));
        // The raw entries are keyed by text, so each key is parsed before comparing; one that is
        // not an id stays. Left in, the deleted clip's entry would be written back by the save
        // below.
        std::erase_if(keptEditMembers_, [&](const auto& member) { return ClipID::parse(member.first) == clip; });
        auto edits = clipEdits_;
        edits.erase(clip);
        setClipEdits(std::move(edits));
        // Sent here as well because setClipEdits stays silent when the clip had no edit.
        Q_EMIT editedCountChanged();
        if (focused_ == clip) setFocused(std::nullopt);
        try {
          persistClipEdits();
        } catch (...) {
          log().error("Failed to persist clip edits after deleting %s: %s", clip.uuidString(),
                      describe(std::current_exception()));
        }
      });
}

// ---- Vertical stills -------------------------------------------------------------------------

void CandidatesViewModel::setThumbnailPath(const ClipID& clip, const std::string& path) {
  Candidate* c = findCandidate(clip);
  // A clip that is gone, or one that already has this path, sends no signals. The path is changed
  // in memory alone; the row in the database is not written here.
  if (!c || c->thumbnailPath == path) return;
  c->thumbnailPath = path;
  Q_EMIT candidatesChanged();
  clipChanged(clip, {Role::thumbnailUrlRole});
}

void CandidatesViewModel::generateVerticalStills() {
  if (!libraryVideo_ || !services_.artifactStore) return;
  // A new run replaces the earlier one. It gets a flag of its own, because the earlier worker
  // still holds the old flag and must go on reading it as set.
  if (stillsCancelled_) stillsCancelled_->store(true);
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  stillsCancelled_ = cancelled;

  struct Job {
    double start = 0;
    double end = 0;
  };
  std::map<ClipID, Job> jobs;
  // The times are copied for the worker, which does not read candidates_.
  for (const auto& c : candidates_) jobs[c.id] = {c.startSeconds, c.endSeconds};
  if (jobs.empty()) return;
  // The list as shown first (the screen opens at its top), then clips the filter hides.
  auto run = std::make_shared<StillsRun>();
  // Shared, not copied: cards that asked before this run are served first, and those that ask
  // while it is going are seen too.
  run->wants = stillWants_;
  for (const ClipID& clip : displayed_->ids()) run->order.push_back(clip);
  for (const auto& c : candidates_) {
    if (displayed_->rowOf(c.id) < 0) run->order.push_back(c.id);
  }

  const auto generation = generation_;
  // Called from the worker, but the pointer is followed just inside the posted call on the GUI
  // thread. It is null there if the view model has gone, and the generation test drops stills of
  // an earlier video.
  QPointer<CandidatesViewModel> self(this);
  const auto deliver = [self, generation](ClipID clip, std::string path) {
    postToGuiThread(self, [self, generation, clip, path = std::move(path)] {
      if (self && self->generation_ == generation) self->setThumbnailPath(clip, path);
    });
  };
  stills_.run(
      [store = services_.artifactStore, tombstones = tombstones_, video = *libraryVideo_, jobs = std::move(jobs),
       run, cancelled, deliver] {
        // Clips whose still exists point at it first; then the missing ones are made, those the
        // screen shows first.
        for (const auto& [clip, job] : jobs) {
          const auto still = store->url(ArtifactStore::FileName::vstill(clip), video.id);
          std::error_code error;
          if (fs::exists(still, error)) {
            deliver(clip, still.string());
          } else {
            std::lock_guard lock(run->mutex);
            run->left.insert(clip);
          }
        }
        const ThumbnailGenerator generator;
        while (const auto next = run->take()) {
          // Tested after each take and before the slow work. A clip dropped here is not lost to a
          // later run, which looks at the disk afresh.
          if (cancelled->load()) return;
          const ClipID& clip = *next;
          const Job& job = jobs.at(clip);
          const auto still = store->url(ArtifactStore::FileName::vstill(clip), video.id);
          // Stays empty when the clip has no crop track file; the generator is then called without
          // one.
          std::optional<fs::path> cropTrack;
          if (store->exists(ArtifactStore::FileName::cropTrack(clip), video.id)) {
            cropTrack = store->url(ArtifactStore::FileName::cropTrack(clip), video.id);
          }
          try {
            generator.generateVerticalStill(video.filePath, cropTrack, std::nullopt, still, job.start, job.end,
                                            verticalStillSize);
          } catch (...) {
            log().error("Vertical still generation failed for clip %s: %s", clip.uuidString(),
                        describe(std::current_exception()));
            // The other clips go on. This one is not tried again in the same run, since take() has
            // already removed it from left.
            continue;
          }
          {
            // Tested after the file is written, not before, because the clip may have been deleted
            // while its still was being made.
            std::lock_guard lock(tombstones->mutex);
            if (tombstones->deleted.contains(clip)) {
              std::error_code ignored;
              fs::remove(still, ignored);
              continue;
            }
          }
          deliver(clip, still.string());
        }
      },
      [] {});
}

// ---- Caption lines ---------------------------------------------------------------------------

void CandidatesViewModel::loadCaptionCues(const QString& id) {
  const auto clip = parseId(id);
  // Each clip's lines are read once and kept until a re-render, a deletion or a change of video
  // drops them.
  if (!clip || clipCaptionCues_.contains(*clip) || !libraryVideo_ || !services_.artifactStore) return;
  std::vector<TranscriptSegment> cues;
  try {
    cues = services_.artifactStore
               ->readVersioned<ClipCaptionArtifact>(ArtifactStore::FileName::captions(*clip), libraryVideo_->id,
                                                    ClipCaptionArtifact::currentSchemaVersion)
               .cues;
  } catch (...) {
    // A failed read is stored as an empty list, so the file is not read again on each call.
    // hasCaptionCues then says false, just as it does before loading.
    cues.clear();
  }
  clipCaptionCues_.emplace(*clip, std::move(cues));
  Q_EMIT clipCaptionCuesChanged(idText(*clip));
  clipChanged(*clip, {});
}

std::vector<std::string> CandidatesViewModel::captionLines(const ClipID& clip) const {
  return clip_edits::captionLines(live_, clip, contextOf(clip).cues);
}

void CandidatesViewModel::setCaptionLine(const ClipID& clip, int index, const std::string& text) {
  // The live layer holds a clip's lines as a whole, so one edit stores them all: with the lines a
  // and b, setting index 1 to c stores a and c. An index outside the list is ignored.
  auto lines = captionLines(clip);
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  lines[static_cast<std::size_t>(index)] = text;
  setLiveValue(live_.captionTextEdits, clip, std::move(lines));
}

bool CandidatesViewModel::isCaptionLineEdited(const ClipID& clip, int index) const {
  const auto context = contextOf(clip);
  if (!context.cues || index < 0) return false;
  const auto lines = captionLines(clip);
  const auto i = static_cast<std::size_t>(index);
  // Compared with the cue's own text, so a line typed back to the original counts as unedited.
  // Both lengths are tested because the edited lines and the loaded cues are separate lists that
  // may differ in size.
  return i < context.cues->size() && i < lines.size() && lines[i] != (*context.cues)[i].text;
}

QStringList CandidatesViewModel::captionLines(const QString& id) const {
  QStringList out;
  if (const auto clip = parseId(id)) {
    for (const auto& line : captionLines(*clip)) out << qs(line);
  }
  return out;
}
void CandidatesViewModel::setCaptionLine(const QString& id, int index, const QString& text) {
  if (const auto clip = parseId(id)) setCaptionLine(*clip, index, text.toStdString());
}
bool CandidatesViewModel::isCaptionLineEdited(const QString& id, int index) const {
  const auto clip = parseId(id);
  return clip && isCaptionLineEdited(*clip, index);
}
void CandidatesViewModel::resetCaptionText(const QString& id) {
  // Drops the edited lines of the whole clip, not of one line.
  if (const auto clip = parseId(id)) eraseLiveValue(live_.captionTextEdits, *clip);
}
bool CandidatesViewModel::hasCaptionCues(const QString& id) const {
  const auto clip = parseId(id);
  if (!clip) return false;
  const auto it = clipCaptionCues_.find(*clip);
  return it != clipCaptionCues_.end() && !it->second.empty();
}
QString CandidatesViewModel::firstCaptionLine(const QString& id) const {
  const auto clip = parseId(id);
  return clip ? qs(clip_edits::firstCaptionLine(captionLines(*clip)).value_or("")) : QString();
}
QString CandidatesViewModel::previewHighlightWord(const QString& id) const {
  const auto clip = parseId(id);
  if (!clip) return {};
  // The first argument says whether the clip has edited lines at all, even if their text equals
  // the cues.
  return qs(clip_edits::previewHighlightWord(live_.captionTextEdits.contains(*clip), contextOf(*clip).cues).value_or(""));
}

}  // namespace kelvara
