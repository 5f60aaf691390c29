#pragma once
// Draws shapes, gradients, shadows and text into a Canvas, in frame coordinates.
//
// Contract
// - Coordinates: frame pixels with the origin at the bottom-left and y up (Geometry.h). The
//   context converts every coordinate to the canvas's rows when drawing. A context over a patch
//   (FrameRegion) takes the same frame coordinates, so an overlay draws the same code into a
//   full frame or into a small patch that is later composited at (region.left, region.top).
// - Blending: source-over in sRGB-encoded values on premultiplied pixels (Color.h). Edges are
//   antialiased; integer-aligned rectangles have exact edges.
// - State (save()/restore() pairs): transform, clip, alpha
//   and shadow. setAlpha multiplies every later operation's coverage (each operation on its own,
//   so overlapping operations at alpha 0.5 still show through each other). setShadow gives
//   every later operation a drop shadow (Shadow.h) until it is cleared or the state restored.
// - Each drawing operation (fill, stroke, fillAll, drawText, strokeText) is one layer: with an
//   alpha below 1 or a shadow it is first rendered into a scratch patch the size of its ink, so
//   the cost follows the ink, not the canvas.
// - Threads: one thread at a time per context; contexts over different canvases may draw in
//   parallel. Only one context may draw into a canvas at a time. The canvas must outlive the
//   context; everything drawn is in the canvas when a drawing call returns.
// - Errors: a drawing failure of the 2D library (out of memory) throws GraphicsError; nothing is
//   drawn by the failed operation.

#include <functional>
#include <optional>
#include <vector>

#include "Platform/Graphics/Canvas.h"
#include "Platform/Graphics/Color.h"
#include "Platform/Graphics/Geometry.h"
#include "Platform/Graphics/Gradient.h"
#include "Platform/Graphics/Shadow.h"

struct _cairo;
struct _cairo_surface;

namespace kelvara::platform::graphics {

class TextLayout;

class GraphicsContext {
 public:
  /// The canvas is the whole frame.
  explicit GraphicsContext(Canvas& canvas);
  /// The canvas is the part of a frame described by region.
  GraphicsContext(Canvas& canvas, const FrameRegion& region);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  const FrameRegion& region() const { return region_; }

  // --- State ---------------------------------------------------------------------------------
  void save();
  /// Undoes everything since the matching save(); without one it does nothing.
  void restore();
  /// 0…1, multiplied into every later operation (and its shadow).
  void setAlpha(double alpha);
  double alpha() const;
  void setShadow(const Shadow& shadow);
  void clearShadow();
  /// Uniform scale by `factor` about a point (frame coordinates).
  void scale(double factor, Point about);
  /// Moves later drawing by (dx, dy) frame pixels (dy > 0 is up).
  void translate(double dx, double dy);
  /// Intersects the clip with the shape (antialiased edge).
  void clip(const RoundedRect& shape);

  // --- Drawing -------------------------------------------------------------------------------
  /// Fills the shape (non-zero winding) with a colour or gradient.
  void fill(const RoundedRect& shape, const Paint& paint);
  void fill(const Rect& rect, const Paint& paint) { fill(RoundedRect{rect, 0}, paint); }
  /// Strokes the shape's outline, centred on it (half the width inside, half outside), with
  /// mitred corners for a plain rectangle.
  void stroke(const RoundedRect& shape, double lineWidth, const Color& color);
  /// Paints the paint everywhere inside the clip.
  void fillAll(const Paint& paint);
  /// Draws the layout's visible lines in the text's colours: the first line's top at
  /// textRect.maxY(), lines aligned within textRect.width (TextLayout.h).
  void drawText(const TextLayout& layout, const Rect& textRect);
  /// Strokes the glyph outlines of the layout's visible lines only (no fill), `lineWidth` wide
  /// centred on the outline, with round joins and caps. An outline of p % of the font size is
  /// lineWidth = p / 100 × fontSize. Placement as drawText.
  void strokeText(const TextLayout& layout, const Rect& textRect, double lineWidth, const Color& color);

 private:
  struct State {
    double alpha = 1;
    std::optional<Shadow> shadow;
  };
  /// Runs one drawing operation as a layer (see the contract).
  void perform(const std::function<void(_cairo*)>& draw);
  void check() const;
  Point toUser(Point p) const;
  /// User-space rectangle (x, y = top) of a frame rectangle.
  void userRect(const Rect& r, double& x, double& top) const;
  void addPath(_cairo* cr, const RoundedRect& shape) const;
  void setPaint(_cairo* cr, const Paint& paint) const;

  Canvas& canvas_;
  FrameRegion region_;
  _cairo_surface* surface_ = nullptr;
  _cairo* cr_ = nullptr;
  State state_;
  std::vector<State> saved_;
};

}  // namespace kelvara::platform::graphics
