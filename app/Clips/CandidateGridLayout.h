#pragma once
// The clip grid's geometry: adaptive columns at least 240 wide and 24 apart inside 32-pt
// margins, and the width the grid is pinned to once its scroll area has been measured. Pure
// functions in logical pixels; QML reaches them through the `CandidateGridLayout` singleton.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace kelvara {

namespace candidate_grid {

inline constexpr double minimumColumnWidth = 240;
inline constexpr double spacing = 24;
inline constexpr double margin = 32;

/// max(1, floor((w + 24) / 264)) for the width inside the margins (not finite or negative: 1).
int columns(double gridWidth);
/// The width each column gets: what is left after the gaps, shared equally (never negative).
double columnWidth(double gridWidth);
/// The width of the grid with its margins: max(0, viewport − scroller) once measured (viewport
/// > 0); 0 before (the grid keeps its natural width).
double pinnedWidth(double viewportWidth, double scrollerWidth);
/// The still's height on a card `cardWidth` wide (9:16, whole pixels).
double stillHeight(double cardWidth);
/// The tallest a card of that width gets: a two-line tagline (`taglineTwoLines` high, at least
/// 34) and the badge line, with the text part's paddings. The grid's rows are this tall.
double tallestCardHeight(double cardWidth, double taglineTwoLines);

}  // namespace candidate_grid

class CandidateGridLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double spacing READ spacing CONSTANT)
  Q_PROPERTY(double margin READ margin CONSTANT)

 public:
  explicit CandidateGridLayout(QObject* parent = nullptr) : QObject(parent) {}

  static double spacing() { return candidate_grid::spacing; }
  static double margin() { return candidate_grid::margin; }
  Q_INVOKABLE int columns(double gridWidth) const { return candidate_grid::columns(gridWidth); }
  Q_INVOKABLE double columnWidth(double gridWidth) const { return candidate_grid::columnWidth(gridWidth); }
  Q_INVOKABLE double pinnedWidth(double viewportWidth, double scrollerWidth) const {
    return candidate_grid::pinnedWidth(viewportWidth, scrollerWidth);
  }
  Q_INVOKABLE double stillHeight(double cardWidth) const { return candidate_grid::stillHeight(cardWidth); }
  Q_INVOKABLE double tallestCardHeight(double cardWidth, double taglineTwoLines) const {
    return candidate_grid::tallestCardHeight(cardWidth, taglineTwoLines);
  }
};

}  // namespace kelvara
