#include "app/Clips/RoundedLayerClip.h"

#include <QSGDynamicTexture>
#include <QSGGeometryNode>
#include <QSGTextureMaterial>
#include <QSGTextureProvider>

#include "app/DesignSystem/ContinuousCorners.h"

namespace kelvara {
namespace {

// A textured polygon whose texture is a layer: the layer is brought up to date before each
// frame is drawn (a layer renders only when asked to, the way shader effects ask).
class LayerClipNode final : public QSGGeometryNode {
 public:
  LayerClipNode() : geometry_(QSGGeometry::defaultAttributes_TexturedPoint2D(), 0) {
    geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
    setGeometry(&geometry_);
    material_.setFiltering(QSGTexture::Linear);
    material_.setFlag(QSGMaterial::Blending, true);
    setMaterial(&material_);
    setFlag(QSGNode::UsePreprocess, true);
  }

  void setTexture(QSGTexture* texture) {
    if (material_.texture() == texture) return;
    material_.setTexture(texture);
    markDirty(QSGNode::DirtyMaterial);
  }

  void setShape(const QSizeF& size, double radius) {
    // The rounded outline is convex: triangles from the centre to each edge of it cover it
    // exactly (as a list: not every graphics API draws fans).
    QPolygonF outline = ContinuousCorners::roundedRect(QRectF(QPointF(0, 0), size), radius).toFillPolygon();
    if (outline.size() > 1 && outline.first() == outline.last()) outline.removeLast();
    const int n = static_cast<int>(outline.size());
    geometry_.allocate(n >= 3 ? 3 * n : 0);
    auto* v = geometry_.vertexDataAsTexturedPoint2D();
    const auto put = [&](int i, QPointF p) {
      v[i].set(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.x() / size.width()),
               static_cast<float>(p.y() / size.height()));
    };
    const QPointF centre(size.width() / 2, size.height() / 2);
    for (int i = 0; n >= 3 && i < n; ++i) {
      put(3 * i, centre);
      put(3 * i + 1, outline[i]);
      put(3 * i + 2, outline[(i + 1) % n]);
    }
    markDirty(QSGNode::DirtyGeometry);
  }

  void preprocess() override {
    if (auto* layer = qobject_cast<QSGDynamicTexture*>(material_.texture()); layer && layer->updateTexture())
      markDirty(QSGNode::DirtyMaterial);
  }

 private:
  QSGGeometry geometry_;
  QSGTextureMaterial material_;
};

}  // namespace

RoundedLayerClip::RoundedLayerClip(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void RoundedLayerClip::setSource(QObject* source) {
  if (source_ == source) return;
  source_ = source;
  update();
  Q_EMIT sourceChanged();
}

void RoundedLayerClip::setRadius(double radius) {
  if (radius_ == radius) return;
  radius_ = radius;
  shapeDirty_ = true;
  update();
  Q_EMIT radiusChanged();
}

void RoundedLayerClip::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) {
    shapeDirty_ = true;
    update();
  }
}

QSGNode* RoundedLayerClip::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* item = qobject_cast<QQuickItem*>(source_.data());
  QSGTextureProvider* provider = item && item->isTextureProvider() ? item->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  if (!texture || width() <= 0 || height() <= 0) {
    delete old;
    shapeDirty_ = true;
    drawing_ = false;
    // A layer can have its texture only after a frame of its own: come back when it has one.
    if (provider && provider != watched_) {
      watched_ = provider;
      connect(provider, &QSGTextureProvider::textureChanged, this, [this] { if (!drawing_) update(); },
              Qt::QueuedConnection);
    }
    return nullptr;
  }
  auto* node = static_cast<LayerClipNode*>(old);
  if (!node) {
    node = new LayerClipNode;
    shapeDirty_ = true;
  }
  drawing_ = true;
  node->setTexture(texture);
  if (shapeDirty_) {
    node->setShape(size(), radius_);
    shapeDirty_ = false;
  }
  return node;
}

}  // namespace kelvara
