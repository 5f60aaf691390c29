#pragma once
// Assembles an overlay entry list from pieces written one after another: single entries,
// optional pieces and one of two alternatives. Order is kept exactly as written.
//
//   auto entries = OverlayTimelineBuilder::buildBlock({
//       OverlayTimelineBuilder::buildExpression(vignette),
//       OverlayTimelineBuilder::buildOptional(hasCard ? std::optional(cardEntries) : std::nullopt),
//   });

#include <initializer_list>
#include <optional>
#include <vector>

#include "RenderEngine/Timeline/OverlayTimeline.h"

namespace kelvara::OverlayTimelineBuilder {

using Entries = std::vector<OverlayTimelineEntry>;

inline Entries buildExpression(OverlayTimelineEntry entry) { return Entries{std::move(entry)}; }

inline Entries buildBlock(std::initializer_list<Entries> components) {
  Entries out;
  for (const Entries& part : components) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Entries buildOptional(std::optional<Entries> component) { return component ? std::move(*component) : Entries{}; }

inline Entries buildEitherFirst(Entries component) { return component; }
inline Entries buildEitherSecond(Entries component) { return component; }

}  // namespace kelvara::OverlayTimelineBuilder
