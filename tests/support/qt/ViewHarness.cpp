/*
 * Drives one QML scene in a real window and reads back what it shows. Both loaders end in
 * finishLoad, which gives the root item to the view, shows the window and renders a first frame.
 * Pointer input aimed at an item gets its window point from toWindow, which settles pending
 * layouts first, and goes out through QTest. Colour probes and saved images each start from a
 * fresh grab. Failed loads and lookups return null and add a non-fatal GoogleTest failure, so the
 * test runs on after them.
 */
#include "tests/support/qt/ViewHarness.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtTest/qtest_gui.h>

#include <cstdlib>
#include <sstream>
#include <vector>

namespace kelvara::testing {
namespace {

QString testName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return QStringLiteral("unnamed");
  QString name = QString::fromUtf8(info->test_suite_name()) + u'.' + QString::fromUtf8(info->name());
  // Parameterized tests have slashes in their names, which would turn into subfolders of the shots
  // folder: Sizes/Pill.Draws/0 becomes Sizes_Pill.Draws_0.
  name.replace(u'/', u'_');
  return name;
}

}  // namespace

ViewBackend viewBackend() {
  const char* env = std::getenv("KELVARA_VIEW_BACKEND");
  return env && std::string_view(env) == "gl" ? ViewBackend::gl : ViewBackend::offscreen;
}

const char* viewBackendName() { return viewBackend() == ViewBackend::gl ? "gl" : "offscreen"; }

std::filesystem::path viewShotsDir() {
  if (const char* env = std::getenv("KELVARA_VIEW_SHOTS_DIR"); env && *env) return env;
  return KELVARA_VIEW_SHOTS_DEFAULT_DIR;
}

// Depth-first over the visual tree (Repeater and Loader items have no QObject parent in it),
// then over QObject children.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  // Runs at each level of the recursion, so an item held just as a QObject child deep in one
  // branch is found before a match in a later visual sibling.
  return root->findChild<QQuickItem*>(name);
}

QColor compositeOver(const QColor& top, const QColor& bottom) {
  // Half-transparent white over black gives 0.5 in each channel. The result has full alpha, which
  // is why `bottom` must be opaque.
  const double a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

bool colorNear(const QColor& a, const QColor& b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

std::string describe(const QColor& c) {
  std::ostringstream s;
  s << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
  return s.str();
}

ViewHarness::ViewHarness(QSize windowSize, QColor background) : view_(std::make_unique<QQuickView>()) {
  view_->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  view_->setColor(background);
  view_->resize(windowSize);
  view_->setFlags(Qt::Window | Qt::FramelessWindowHint);
}

ViewHarness::~ViewHarness() {
  // Must come before the teardown below, while the scene is still whole. A close-up does not set
  // saved_, so a test that took nothing else still gets its full frame here.
  if (root_ && !saved_ && view_->isExposed()) saveScreenshot();
  // The scene's images give their textures back while the window can still draw: the software
  // scene graph frees a texture at the first frame after its image went, and no frame follows
  // the window's destruction, so those left then are never freed. Left then would be the
  // implementation of a non-native dialog (a FolderDialog's list with its icons), which Qt
  // parents to the window where it outlives the dialog element, and the images of the pixmap
  // cache; they go here, and one more frame frees their textures.
  const QObjectList children = view_->children();
  for (const QPointer<QObject> child : children) {
    if (child && child->inherits("QQuickPopup")) delete child.data();
  }
  view_->releaseResources();
  if (view_->isExposed()) view_->grabWindow();
  view_.reset();
  QCoreApplication::processEvents();
}

QQuickItem* ViewHarness::loadFile(const std::filesystem::path& file, const QVariantMap& initialProperties) {
  QQmlComponent component(view_->engine(), QUrl::fromLocalFile(QString::fromStdString(file.string())));
  return finishLoad(component, initialProperties);
}

QQuickItem* ViewHarness::loadSource(const QByteArray& qml, const QVariantMap& initialProperties) {
  QQmlComponent component(view_->engine());
  // No file is read from this URL: it puts the test's name into QML error messages and is the base
  // for relative URLs in the text.
  component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/scene/%1.qml").arg(testName())));
  return finishLoad(component, initialProperties);
}

QQuickItem* ViewHarness::finishLoad(QQmlComponent& component, const QVariantMap& initialProperties) {
  if (component.isError()) {
    ADD_FAILURE() << component.errorString().toStdString();
    return nullptr;
  }
  QObject* object = component.createWithInitialProperties(initialProperties, view_->rootContext());
  // Creation can add errors of its own, such as a required property left unset, so the check after
  // compiling is not enough.
  if (component.isError() || !object) {
    ADD_FAILURE() << component.errorString().toStdString();
    delete object;
    return nullptr;
  }
  root_ = qobject_cast<QQuickItem*>(object);
  if (!root_) {
    ADD_FAILURE() << "the scene's root is not an Item";
    // This function owns the object until setContent hands it to the view, so the failures before
    // that delete it.
    delete object;
    return nullptr;
  }
  view_->setContent(component.url(), &component, root_);
  view_->show();
  // A window that is never exposed fails the test, but the load goes on and still returns the
  // root.
  if (!QTest::qWaitForWindowExposed(view_.get())) ADD_FAILURE() << "the window was never exposed";
  grab();
  return root_;
}

QQuickItem* ViewHarness::item(const QString& objectName) const { return item(root_, objectName); }

QQuickItem* ViewHarness::item(QQuickItem* within, const QString& objectName) const {
  if (!within) {
    ADD_FAILURE() << "no scene to look for \"" << objectName.toStdString() << "\" in";
    return nullptr;
  }
  auto* found = findItem(within, objectName);
  if (!found) ADD_FAILURE() << "no item named \"" << objectName.toStdString() << "\"";
  return found;
}

QObject* ViewHarness::object(const QString& objectName) const {
  // Searches QObject children, not the visual tree: the root itself is not matched, nor are
  // Repeater items without a QObject parent. Those need item().
  auto* found = root_ ? root_->findChild<QObject*>(objectName) : nullptr;
  if (!found) ADD_FAILURE() << "no object named \"" << objectName.toStdString() << "\"";
  return found;
}

// A layout places its children when it is polished, just before the next frame; an item whose
// layout changed (an image that arrived, a row that appeared) still stands where it stood until
// then. Polishing its ancestors first, outermost first, gives the place the next frame shows.
static void settleLayouts(QQuickItem* item) {
  std::vector<QQuickItem*> chain;
  for (QQuickItem* at = item; at; at = at->parentItem()) chain.push_back(at);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) (*it)->ensurePolished();
}

QPointF ViewHarness::toWindow(QQuickItem* item, std::optional<QPointF> local) const {
  // A null item gives (0, 0) and adds no failure here; item() has already reported a failed
  // lookup.
  if (!item) return {};
  settleLayouts(item);
  // Without `local`, an unscaled 80 × 20 item at (100, 50) in the window gives its centre, (140,
  // 60).
  return item->mapToScene(local.value_or(QPointF(item->width() / 2, item->height() / 2)));
}

void ViewHarness::hoverAt(QPointF p) { QTest::mouseMove(view_.get(), p.toPoint()); }
void ViewHarness::hover(QQuickItem* item) { hoverAt(toWindow(item)); }
void ViewHarness::hoverAway() { hoverAt(QPointF(view_->width() - 1, view_->height() - 1)); }

void ViewHarness::press(QQuickItem* item) {
  QTest::mouseMove(view_.get(), toWindow(item).toPoint());
  // Aims a second time for the same reason as click: the move may have changed the layout.
  const QPoint p = toWindow(item).toPoint();
  QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, p);
}

void ViewHarness::release(QQuickItem* item) {
  QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, toWindow(item).toPoint());
}

void ViewHarness::click(QQuickItem* item) {
  QTest::mouseMove(view_.get(), toWindow(item).toPoint());
  // The move let queued work run (a result delivered, a frame's layout): aim again.
  const QPoint p = toWindow(item).toPoint();
  QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, p);
}

void ViewHarness::type(const QString& text) {
  for (const QChar c : text) {
    const char latin = c.toLatin1();
    // Lowercase letters and digits get their key code ('c' is Key_A + 2, Key_C). Other characters,
    // capitals included, go out as Key_unknown and count through the event's text alone, which is
    // what text fields insert; a handler that compares key codes does not recognise them.
    const Qt::Key code = (latin >= 'a' && latin <= 'z') ? static_cast<Qt::Key>(Qt::Key_A + (latin - 'a'))
                         : (latin >= '0' && latin <= '9') ? static_cast<Qt::Key>(Qt::Key_0 + (latin - '0'))
                                                          : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, view_.get(), code, QString(c), Qt::NoModifier);
  }
}

void ViewHarness::key(Qt::Key k, Qt::KeyboardModifiers modifiers) { QTest::keyClick(view_.get(), k, modifiers); }

bool ViewHarness::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds returns without running
  // the event loop, and one that comes true during the last wait still counts.
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

void ViewHarness::wait(int ms) { QTest::qWait(ms); }

QImage ViewHarness::grab() { return view_->grabWindow(); }

QColor ViewHarness::pixelOf(const QImage& frame, QPointF p) {
  const double dpr = frame.devicePixelRatio();
  // Window points become device pixels by truncation: at ratio 2, (10.5, 4) reads pixel (21, 8). A
  // point outside the frame gives an invalid QColor, whose red, green and blue read as 0.
  const QPoint px(static_cast<int>(p.x() * dpr), static_cast<int>(p.y() * dpr));
  if (!frame.rect().contains(px)) return {};
  return frame.pixelColor(px);
}

QColor ViewHarness::pixel(QPointF windowPoint) { return pixelOf(grab(), windowPoint); }

QColor ViewHarness::pixelAt(QQuickItem* item, QPointF local) { return pixel(toWindow(item, local)); }

QColor ViewHarness::closestIn(QQuickItem* item, const QRectF& area, const QColor& target) {
  const QImage frame = grab();
  QColor best;
  // Larger than any real distance, which is at most 3 × 255 = 765, so the first sample replaces
  // it. Alpha is ignored, ties keep the earlier sample, and an empty area returns an invalid
  // colour.
  int bestDistance = 1 << 30;
  for (double y = area.top(); y < area.bottom(); y += 1) {
    for (double x = area.left(); x < area.right(); x += 1) {
      const QColor c = pixelOf(frame, toWindow(item, QPointF(x, y)));
      const int d = std::abs(c.red() - target.red()) + std::abs(c.green() - target.green()) +
                    std::abs(c.blue() - target.blue());
      if (d < bestDistance) {
        bestDistance = d;
        best = c;
      }
    }
  }
  return best;
}

std::filesystem::path ViewHarness::saveCloseUp(QQuickItem* item, const QString& suffix, int zoom, double margin) {
  if (!item) return {};
  // The grab comes before the item's position is read: rendering polishes the layouts, so the
  // position matches this frame.
  const QImage frame = grab();
  const double dpr = frame.devicePixelRatio();
  const QRectF area = QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()))
                          .adjusted(-margin, -margin, margin, margin);
  // At ratio 1, a 20 × 10 item at (100, 50) with margin 8 gives a 36 × 26 region from (92, 42),
  // saved as 144 × 104 at zoom 4. At (0, 0) the frame's edge cuts the region to 28 × 18.
  const QRect px = QRect(QPoint(static_cast<int>(area.left() * dpr), static_cast<int>(area.top() * dpr)),
                         QSize(static_cast<int>(area.width() * dpr), static_cast<int>(area.height() * dpr)))
                       .intersected(frame.rect());
  const QImage close = frame.copy(px).scaled(px.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  const auto path = dir / (testName() + u'-' + suffix + QStringLiteral(".png")).toStdString();
  if (!close.save(QString::fromStdString(path.string()))) ADD_FAILURE() << "could not save " << path;
  return path;
}

std::filesystem::path ViewHarness::saveScreenshot(const QString& suffix) {
  const auto dir = viewShotsDir() / viewBackendName();
  std::filesystem::create_directories(dir);
  const QString name = testName() + (suffix.isEmpty() ? QString() : u'-' + suffix) + QStringLiteral(".png");
  const auto path = dir / name.toStdString();
  if (!grab().save(QString::fromStdString(path.string()))) ADD_FAILURE() << "could not save " << path;
  // Set even when saving failed, so the destructor does not try again. A shot with a suffix counts
  // too: the destructor then adds no plain one.
  saved_ = true;
  return path;
}

}  // namespace kelvara::testing
