/*
 * Draws shapes, gradients and laid-out text into a Canvas through Cairo, turning y-up frame
 * coordinates into rows counted from the top. The drawing methods hand a callback to perform(),
 * which runs it straight on the canvas or, with a shadow or partial opacity, records it,
 * rasterises its ink into a patch and composites shadow and patch. Transform and clip live in the
 * Cairo context, opacity and shadow in state_, and save() and restore() keep the two in step.
 * Failures surface as GraphicsError from the status checks that follow groups of Cairo calls.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "Platform/Graphics/GraphicsError.h"
#include "Platform/Graphics/TextLayout.h"
#include "Platform/Graphics/internal/AlphaBlur.h"

namespace kelvara::platform::graphics {
namespace {

struct SurfaceDestroy {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
struct CairoDestroy {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

// NaN is tested first because std::clamp would pass it through. It becomes 0, while 1.7 becomes 1.
double unit(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

// A Cairo object keeps its first error and ignores later drawing, so one check after a series of
// calls is enough.
void throwIfFailed(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw GraphicsError(GraphicsError::Kind::drawingFailed, std::string(what) + ": " + cairo_status_to_string(status));
}

// Ownership is taken before the check, so a surface in an error state is released too when this
// throws.
SurfacePtr checkedSurface(cairo_surface_t* s, const char* what) {
  SurfacePtr surface(s);
  throwIfFailed(cairo_surface_status(s), what);
  return surface;
}

CairoPtr checkedContext(cairo_surface_t* target, const char* what) {
  CairoPtr cr(cairo_create(target));
  throwIfFailed(cairo_status(cr.get()), what);
  return cr;
}

// A location outside the range moves to the nearer end: 1.2 is added at 1.
void addStops(cairo_pattern_t* pattern, const std::vector<GradientStop>& stops) {
  for (const GradientStop& s : stops)
    cairo_pattern_add_color_stop_rgba(pattern, unit(s.location), unit(s.color.red), unit(s.color.green), unit(s.color.blue),
                                      unit(s.color.alpha));
}

}  // namespace

GraphicsContext::GraphicsContext(Canvas& canvas) : GraphicsContext(canvas, FrameRegion{0, 0, canvas.height()}) {}

// The surface borrows the canvas's memory, so the canvas must outlive this context. Calling the
// writable data() also sets the canvas's written box to its full size.
GraphicsContext::GraphicsContext(Canvas& canvas, const FrameRegion& region) : canvas_(canvas), region_(region) {
  SurfacePtr surface = checkedSurface(
      cairo_image_surface_create_for_data(canvas.data(), CAIRO_FORMAT_ARGB32, canvas.width(), canvas.height(), canvas.bytesPerRow()),
      "cairo_image_surface_create_for_data");
  CairoPtr cr = checkedContext(surface.get(), "cairo_create");
  cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_GRAY);
  // The raw members take over only after everything that can throw, because no destructor runs for
  // an object whose constructor failed.
  surface_ = surface.release();
  cr_ = cr.release();
}

GraphicsContext::~GraphicsContext() {
  cairo_destroy(cr_);
  cairo_surface_flush(surface_);
  cairo_surface_destroy(surface_);
}

void GraphicsContext::check() const { throwIfFailed(cairo_status(cr_), "drawing"); }

// With frameHeight 1080 and a region at left 100, top 200, frame point (150, 800) becomes (50,
// 1080 - 800 - 200) = (50, 80). The current transform is not applied here; Cairo adds it later.
Point GraphicsContext::toUser(Point p) const {
  return Point{p.x - region_.left, static_cast<double>(region_.frameHeight) - p.y - region_.top};
}

// The top edge in raster terms is the frame's y + height: in a 100-pixel frame with no offset, y =
// 10 and height = 30 give top = 60.
void GraphicsContext::userRect(const Rect& r, double& x, double& top) const {
  x = r.x - region_.left;
  top = static_cast<double>(region_.frameHeight) - (r.y + r.height) - region_.top;
}

// --- State ---------------------------------------------------------------------------------

void GraphicsContext::save() {
  cairo_save(cr_);
  saved_.push_back(state_);
}

void GraphicsContext::restore() {
  // A surplus restore() is ignored; passing it on would put the Cairo context into a lasting error
  // state.
  if (saved_.empty()) return;
  cairo_restore(cr_);
  state_ = saved_.back();
  saved_.pop_back();
}

// Replaces the current opacity rather than multiplying it, and takes effect in perform().
void GraphicsContext::setAlpha(double alpha) { state_.alpha = unit(alpha); }
double GraphicsContext::alpha() const { return state_.alpha; }
void GraphicsContext::setShadow(const Shadow& shadow) { state_.shadow = shadow; }
void GraphicsContext::clearShadow() { state_.shadow.reset(); }

// Cairo applies the last added transform to points first, so these calls move the fixed point to
// the origin, scale, and move it back. With factor 2 about x = 10, x = 15 goes to 5, 10, then 20.
// A factor of 0 gives a matrix that cannot be inverted, and check() throws.
void GraphicsContext::scale(double factor, Point about) {
  const Point c = toUser(about);
  cairo_translate(cr_, c.x, c.y);
  cairo_scale(cr_, factor, factor);
  cairo_translate(cr_, -c.x, -c.y);
  check();
}

void GraphicsContext::translate(double dx, double dy) {
  cairo_translate(cr_, dx, -dy);
  check();
}

// Each clip intersects the one in force, so only restore() can widen it again. It also limits
// shadows and layers, which are composited through cr_.
void GraphicsContext::clip(const RoundedRect& shape) {
  cairo_new_path(cr_);
  addPath(cr_, shape);
  cairo_clip(cr_);
  check();
}

// --- Paths and paints ----------------------------------------------------------------------

void GraphicsContext::addPath(cairo_t* cr, const RoundedRect& shape) const {
  // Negative sizes are turned round first: x = 50 with width -20 becomes x = 30 with width 20.
  // Otherwise the clamped radius would be negative and the corners would lose their rounding.
  Rect r = shape.rect;
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  double x = 0;
  double top = 0;
  userRect(r, x, top);
  const double radius = RoundedRect{r, shape.cornerRadius}.effectiveRadius();
  if (radius <= 0) {
    cairo_rectangle(cr, x, top, r.width, r.height);
    return;
  }
  constexpr double pi = std::numbers::pi;
  const double right = x + r.width;
  const double bottom = top + r.height;
  // Drops any current point, so no line leads into the first arc. The arcs then run clockwise on
  // screen from the top right, because y grows downwards, and cairo_arc adds the straight edges
  // between them.
  cairo_new_sub_path(cr);
  cairo_arc(cr, right - radius, top + radius, radius, -pi / 2, 0);
  cairo_arc(cr, right - radius, bottom - radius, radius, 0, pi / 2);
  cairo_arc(cr, x + radius, bottom - radius, radius, pi / 2, pi);
  cairo_arc(cr, x + radius, top + radius, radius, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// Cairo fixes a pattern to the transform in force when the source is set, so gradients follow
// scale() and translate() only if the matrix is in place before this call.
void GraphicsContext::setPaint(cairo_t* cr, const Paint& paint) const {
  if (const Color* c = std::get_if<Color>(&paint)) {
    cairo_set_source_rgba(cr, unit(c->red), unit(c->green), unit(c->blue), unit(c->alpha));
    return;
  }
  cairo_pattern_t* pattern = nullptr;
  if (const auto* g = std::get_if<LinearGradient>(&paint)) {
    const Point a = toUser(g->start);
    const Point b = toUser(g->end);
    pattern = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
    addStops(pattern, g->stops);
  } else if (const auto* g = std::get_if<RadialGradient>(&paint)) {
    const Point a = toUser(g->startCenter);
    const Point b = toUser(g->endCenter);
    pattern = cairo_pattern_create_radial(a.x, a.y, std::max(0.0, g->startRadius), b.x, b.y, std::max(0.0, g->endRadius));
    addStops(pattern, g->stops);
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  // The context holds its own reference to the pattern, so this gives up only the local one.
  cairo_pattern_destroy(pattern);
}

// --- Layers --------------------------------------------------------------------------------

void GraphicsContext::perform(const std::function<void(cairo_t*)>& draw) {
  const double alpha = state_.alpha;
  if (!(alpha > 0)) return;
  const bool shadowOn = state_.shadow && state_.shadow->color.alpha > 0;
  if (!shadowOn && alpha >= 1) {
    cairo_save(cr_);
    draw(cr_);
    cairo_restore(cr_);
    check();
    return;
  }

  // Record the operation with the current transform, then rasterise only its ink.
  cairo_matrix_t matrix;
  cairo_get_matrix(cr_, &matrix);
  SurfacePtr recording = checkedSurface(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr), "recording surface");
  {
    CairoPtr rc = checkedContext(recording.get(), "recording context");
    // With the canvas's matrix copied, the recorded ink extents come out in canvas pixels.
    cairo_set_matrix(rc.get(), &matrix);
    cairo_set_fill_rule(rc.get(), CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(rc.get(), CAIRO_ANTIALIAS_GRAY);
    draw(rc.get());
    throwIfFailed(cairo_status(rc.get()), "recording");
  }
  double ix = 0, iy = 0, iw = 0, ih = 0;
  cairo_recording_surface_ink_extents(recording.get(), &ix, &iy, &iw, &ih);
  if (!(iw > 0) || !(ih > 0)) return;

  const Shadow shadow = shadowOn ? *state_.shadow : Shadow{};
  // Sigma is half the blur value, so a blur of 8 gives 4.
  const double sigma = shadowOn ? std::max(0.0, shadow.blur / 2) : 0.0;
  const int reach = shadowOn ? detail::blurReach(sigma) : 0;
  const double dx = shadow.offsetX;   // canvas pixels, unaffected by the transform
  const double dy = -shadow.offsetY;  // frame y is up, rows go down
  // Ink outside the canvas matters only as far as its shadow can reach into it.
  const double growX = reach + std::ceil(std::abs(dx)) + 1;
  const double growY = reach + std::ceil(std::abs(dy)) + 1;
  // Limits are applied as doubles before the cast, so huge extents cannot overflow int. With a
  // reach of 12 and offsetX 5, growX is 12 + 5 + 1 = 18: on a 1920-pixel canvas, ink from -40 to
  // 1990 is cut to -18 to 1938.
  const int x0 = static_cast<int>(std::max(std::floor(ix), -growX));
  const int y0 = static_cast<int>(std::max(std::floor(iy), -growY));
  const int x1 = static_cast<int>(std::min(std::ceil(ix + iw), canvas_.width() + growX));
  const int y1 = static_cast<int>(std::min(std::ceil(iy + ih), canvas_.height() + growY));
  if (x0 >= x1 || y0 >= y1) return;

  SurfacePtr patch = checkedSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0), "layer");
  {
    CairoPtr pc = checkedContext(patch.get(), "layer context");
    // The shift puts canvas pixel (x0, y0) at the patch's (0, 0).
    cairo_set_source_surface(pc.get(), recording.get(), -x0, -y0);
    cairo_paint(pc.get());
    throwIfFailed(cairo_status(pc.get()), "layer");
  }

  // The blurred coverage, made before the main context's state is touched (it may throw).
  SurfacePtr mask;
  if (shadowOn) {
    // The margin on both sides leaves room for the blur to spread: a patch 100 wide with reach 12
    // needs a mask 124 wide.
    const int mw = (x1 - x0) + 2 * reach;
    const int mh = (y1 - y0) + 2 * reach;
    mask = checkedSurface(cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh), "shadow mask");
    {
      CairoPtr mc = checkedContext(mask.get(), "shadow mask context");
      cairo_set_source_surface(mc.get(), patch.get(), reach, reach);
      cairo_paint(mc.get());
      throwIfFailed(cairo_status(mc.get()), "shadow mask");
    }
    // Cairo must finish its writes before the bytes are changed directly, and must be told
    // afterwards that they changed.
    cairo_surface_flush(mask.get());
    detail::blurAlpha(cairo_image_surface_get_data(mask.get()), mw, mh, cairo_image_surface_get_stride(mask.get()), sigma);
    cairo_surface_mark_dirty(mask.get());
  }

  cairo_save(cr_);
  // The patch is already in canvas pixels, so keeping the transform would apply it twice. The clip
  // stays in force.
  cairo_identity_matrix(cr_);
  if (mask) {
    const Color& c = shadow.color;
    // The shadow goes down first so that the ink covers it. Its alpha is multiplied by the
    // opacity: 0.5 at opacity 0.5 gives 0.25. Subtracting reach from the position cancels the
    // mask's margin.
    cairo_set_source_rgba(cr_, unit(c.red), unit(c.green), unit(c.blue), unit(c.alpha) * alpha);
    cairo_mask_surface(cr_, mask.get(), x0 - reach + dx, y0 - reach + dy);
  }
  cairo_set_source_surface(cr_, patch.get(), x0, y0);
  if (alpha >= 1)
    cairo_paint(cr_);
  else
    cairo_paint_with_alpha(cr_, alpha);
  cairo_restore(cr_);
  check();
}

// --- Drawing -------------------------------------------------------------------------------

void GraphicsContext::fill(const RoundedRect& shape, const Paint& paint) {
  perform([&](cairo_t* cr) {
    // cairo_save does not set the path aside, so leftovers must be cleared here or they would be
    // filled too.
    cairo_new_path(cr);
    addPath(cr, shape);
    setPaint(cr, paint);
    cairo_fill(cr);
  });
}

void GraphicsContext::stroke(const RoundedRect& shape, double lineWidth, const Color& color) {
  // This form also rejects NaN. The line is centred on the edge, so a width of 4 covers 2 on each
  // side.
  if (!(lineWidth > 0)) return;
  perform([&](cairo_t* cr) {
    cairo_new_path(cr);
    addPath(cr, shape);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    setPaint(cr, color);
    cairo_stroke(cr);
  });
}

void GraphicsContext::fillAll(const Paint& paint) {
  perform([&](cairo_t* cr) {
    // The canvas's own rectangle in device space, so a layer's ink is bounded by the canvas.
    cairo_matrix_t user;
    cairo_get_matrix(cr, &user);
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, canvas_.width(), canvas_.height());
    // The matrix must be back before setPaint(), or a gradient would ignore the current transform.
    // The path keeps its device position.
    cairo_set_matrix(cr, &user);
    setPaint(cr, paint);
    cairo_fill(cr);
  });
}

void GraphicsContext::drawText(const TextLayout& layout, const Rect& textRect) {
  // Checked before perform(), so a call on the wrong thread stops before anything is drawn.
  layout.checkThread();
  double x = 0;
  double top = 0;
  userRect(textRect, x, top);
  perform([&](cairo_t* cr) { layout.render(cr, x, top, textRect.width, TextLayout::Pass::fill); });
}

void GraphicsContext::strokeText(const TextLayout& layout, const Rect& textRect, double lineWidth, const Color& color) {
  if (!(lineWidth > 0)) return;
  layout.checkThread();
  double x = 0;
  double top = 0;
  userRect(textRect, x, top);
  perform([&](cairo_t* cr) {
    cairo_new_path(cr);
    layout.render(cr, x, top, textRect.width, TextLayout::Pass::stroke);
    cairo_set_line_width(cr, lineWidth);
    // Round joins stay within half a line width of the outline, where mitred ones could throw
    // spikes from sharp glyph corners.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setPaint(cr, color);
    cairo_stroke(cr);
  });
}

}  // namespace kelvara::platform::graphics
