#pragma once
// The one harness for view tests: real QML, real C++ view models, real input, real frames.
//
//   ViewHarness view({480, 320});
//   auto* root = view.loadFile(sourceDir() / "app/…/Scene.qml", {{"model", QVariant::fromValue(&model)}});
//   view.click(view.item("analyzeButton"));
//   EXPECT_TRUE(colorNear(view.pixelAt(view.item("pill"), {4, 9}), DSColor::success.toQColor(), 6));
//
// Scenes load in a QQuickView on the backend the process was started for (viewBackend()):
// offscreen with the software scene graph, or OpenGL (Mesa llvmpipe) on a private Xvfb.
// Input goes through the window as the platform would deliver it. Every grabbed frame can be
// probed; the last frame of each test is saved as a PNG under viewShotsDir()/<backend>/ (and
// `saveScreenshot` saves more), so a person can look at what the test saw.
//
// GUI thread only (the test's thread). Tests only.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace kelvara::testing {

enum class ViewBackend { offscreen, gl };

/// From KELVARA_VIEW_BACKEND ("gl" → gl, anything else offscreen).
ViewBackend viewBackend();
const char* viewBackendName();

/// Where screenshots go (the build tree; KELVARA_VIEW_SHOTS_DIR overrides).
std::filesystem::path viewShotsDir();

/// Channel-wise comparison (alpha included) within `tolerance` 8-bit steps.
bool colorNear(const QColor& actual, const QColor& expected, int tolerance);
/// `top` (with its alpha) drawn over the opaque `bottom`.
QColor compositeOver(const QColor& top, const QColor& bottom);
/// The item named `name` in `root`'s visual tree (root included), or null; never fails a test
/// (for polling; ViewHarness::item fails when the item is missing).
QQuickItem* findItem(QQuickItem* root, const QString& name);
/// "rgba(r, g, b, a)" for messages.
std::string describe(const QColor& c);

class ViewHarness {
 public:
  explicit ViewHarness(QSize windowSize = {640, 480}, QColor background = QColor(18, 24, 33));
  ~ViewHarness();

  ViewHarness(const ViewHarness&) = delete;
  ViewHarness& operator=(const ViewHarness&) = delete;

  /// Loads a QML file whose root is an Item, with initial properties (view models, test
  /// objects), shows it and waits until the window is exposed and rendered. Fails the test
  /// (and returns nullptr) on QML errors.
  QQuickItem* loadFile(const std::filesystem::path& file, const QVariantMap& initialProperties = {});
  /// The same for QML source text (for small scenes written in the test).
  QQuickItem* loadSource(const QByteArray& qml, const QVariantMap& initialProperties = {});

  QQuickView& window() { return *view_; }
  QQuickItem* root() const { return root_; }

  /// The item with this objectName (anywhere below the root, or below `within`); fails the test
  /// when there is none.
  QQuickItem* item(const QString& objectName) const;
  QQuickItem* item(QQuickItem* within, const QString& objectName) const;
  /// A non-visual object (a view model body, an animation) by objectName.
  QObject* object(const QString& objectName) const;

  /// Window coordinates of a point given in an item's coordinates (default: its centre).
  QPointF toWindow(QQuickItem* item, std::optional<QPointF> local = std::nullopt) const;

  // Input through the window.
  void hover(QQuickItem* item);
  void hoverAt(QPointF windowPoint);
  /// Moves the pointer into a corner of the window (off every control).
  void hoverAway();
  void press(QQuickItem* item);
  void release(QQuickItem* item);
  void click(QQuickItem* item);
  void type(const QString& text);
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

  /// Spins the event loop until `condition` holds (true) or the timeout passes (false). The
  /// default is generous: under a loaded machine's slow frames an animation of a few hundred
  /// milliseconds can take seconds to finish.
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
  /// Lets time pass with the event loop running (animations advance).
  void wait(int ms);

  /// Renders and returns the window's current frame (logical size × device pixel ratio).
  QImage grab();
  /// The colour at a window point in a fresh frame.
  QColor pixel(QPointF windowPoint);
  /// The colour at a point in an item's coordinates in a fresh frame.
  QColor pixelAt(QQuickItem* item, QPointF local);
  /// The colour at a window point of `frame` (a grab), honouring its device pixel ratio.
  static QColor pixelOf(const QImage& frame, QPointF windowPoint);
  /// The pixel of `area` (in `item`'s coordinates, 1-pt steps) closest to `target` in a fresh
  /// frame: a text's colour is read where a glyph stem covers a whole pixel.
  QColor closestIn(QQuickItem* item, const QRectF& area, const QColor& target);

  /// Saves a fresh frame as <shots>/<backend>/<Suite>.<Test>[-suffix].png; returns the path.
  std::filesystem::path saveScreenshot(const QString& suffix = {});
  /// Saves the region of `item` (grown by `margin`) of a fresh frame, enlarged `zoom` times
  /// without smoothing, as <Suite>.<Test>-<suffix>.png: a close look at small details.
  std::filesystem::path saveCloseUp(QQuickItem* item, const QString& suffix, int zoom = 4, double margin = 8);

 private:
  QQuickItem* finishLoad(QQmlComponent& component, const QVariantMap& initialProperties);

  std::unique_ptr<QQuickView> view_;
  QQuickItem* root_ = nullptr;
  bool saved_ = false;
};

}  // namespace kelvara::testing
