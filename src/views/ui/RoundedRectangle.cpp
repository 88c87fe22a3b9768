// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ui/RoundedRectangle.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QtMath>
#include <algorithm>
#include <memory>

namespace {

struct Parameters {
    QSizeF size;
    qreal radius = 0;
    QColor fill;
    qreal borderWidth = 0;
    QColor line;

    RoundedRectangle::Shape shape(const QRectF& deviceBounds, qreal ratio) const
    {
        return RoundedRectangle::shapeFor(deviceBounds, ratio, radius, fill, borderWidth, line);
    }
};

// The software renderer's way: drawn straight into the window with its painter, so the item
// holds no picture of its own.
class PainterNode final : public QSGRenderNode {
public:
    explicit PainterNode(QQuickWindow* window) : m_window(window) {}

    void setParameters(const Parameters& parameters) { m_parameters = parameters; }

    void render(const RenderState* state) override
    {
        auto* painter = static_cast<QPainter*>(m_window->rendererInterface()->getResource(
            m_window, QSGRendererInterface::PainterResource));
        if (!painter || !painter->device())
            return;
        // What to draw now, in window coordinates (so set before the transform): the part
        // that changed, inside the clip of any clipping item above. Empty when a clip leaves
        // nothing of the box, and then nothing is drawn.
        const QRegion* clip = state->clipRegion();
        if (!clip || clip->isEmpty())
            return;
        painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::Antialiasing);
        const QTransform transform = matrix()->toTransform();
        const QRectF local(QPointF(0, 0), m_parameters.size);
        if (transform.type() <= QTransform::TxScale) {
            // In device pixels, with the painter's own scaling by the ratio undone.
            const qreal ratio = painter->device()->devicePixelRatio();
            const QRectF mapped = transform.mapRect(local);
            const QRectF device(mapped.topLeft() * ratio, mapped.size() * ratio);
            painter->setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
            RoundedRectangle::paintShape(*painter,
                                         m_parameters.shape(device, ratio * transform.m11()));
        } else {
            painter->setTransform(transform);
            RoundedRectangle::paintShape(*painter, m_parameters.shape(local, 1));
        }
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return {QPointF(0, 0), m_parameters.size}; }

private:
    QQuickWindow* m_window;
    Parameters m_parameters;
};

// Every other renderer's way (Quorvel's windows use one only when Qt's variables ask for it):
// a picture of the shape at the window's ratio.
QSGNode* pictureNode(QSGNode* old, QQuickWindow* window, const Parameters& parameters)
{
    auto* node = dynamic_cast<QSGImageNode*>(old);
    if (!node) {
        delete old;
        node = window->createImageNode();
        node->setOwnsTexture(true);
    }
    const qreal ratio = window->effectiveDevicePixelRatio();
    const QSize pixels = (parameters.size * ratio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedRectangle::paintShape(
        painter, parameters.shape(QRectF(QPointF(0, 0), parameters.size * ratio), ratio));
    painter.end();
    node->setTexture(window->createTextureFromImage(image));
    node->setRect(QRectF(QPointF(0, 0), parameters.size));
    node->setFiltering(QSGTexture::Linear);
    return node;
}

} // namespace

void RoundedRectangleBorder::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT changed();
}

void RoundedRectangleBorder::setWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    m_width = width;
    Q_EMIT changed();
}

RoundedRectangle::RoundedRectangle(QQuickItem* parent)
    : QQuickItem(parent), m_border(new RoundedRectangleBorder(this))
{
    setFlag(ItemHasContents);
    connect(m_border, &RoundedRectangleBorder::changed, this, &QQuickItem::update);
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

RoundedRectangle::~RoundedRectangle() = default;

void RoundedRectangle::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void RoundedRectangle::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

RoundedRectangle::Shape RoundedRectangle::shapeFor(const QRectF& bounds, qreal devicePixelRatio,
                                                   qreal radius, const QColor& fill,
                                                   qreal borderWidth, const QColor& line)
{
    Shape shape;
    // Edges on whole device pixels: crisp, and where the renderer's clip puts them.
    shape.outer = QRectF(QPointF(qRound(bounds.left()), qRound(bounds.top())),
                         QPointF(qRound(bounds.right()), qRound(bounds.bottom())));
    const qreal shortSide = std::min(shape.outer.width(), shape.outer.height());
    shape.radius = std::clamp(radius * devicePixelRatio, 0.0, std::max(0.0, shortSide / 2));
    // A whole number of device pixels, at least one: a line 1 wide at scale 1.5 is one pixel,
    // as browsers draw it, not a blurred pixel and a half.
    if (borderWidth > 0 && line.alpha() > 0)
        shape.borderWidth = std::min(
            std::max(1.0, std::floor(borderWidth * devicePixelRatio + 1e-6)), shortSide / 2);
    shape.fill = fill;
    shape.line = line;
    return shape;
}

void RoundedRectangle::paintShape(QPainter& painter, const Shape& shape)
{
    if (shape.outer.isEmpty())
        return;
    QPainterPath outer;
    outer.addRoundedRect(shape.outer, shape.radius, shape.radius);
    if (shape.borderWidth <= 0) {
        if (shape.fill.alpha() > 0)
            painter.fillPath(outer, shape.fill);
        return;
    }
    // The outline inside the edge, the fill inside the outline: a see-through fill does not
    // tint the line, nor the line the fill.
    const qreal width = shape.borderWidth;
    const QRectF innerRect = shape.outer.adjusted(width, width, -width, -width);
    const qreal innerRadius = std::max(0.0, shape.radius - width);
    QPainterPath inner;
    if (!innerRect.isEmpty())
        inner.addRoundedRect(innerRect, innerRadius, innerRadius);
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, shape.line);
    if (shape.fill.alpha() > 0 && !inner.isEmpty())
        painter.fillPath(inner, shape.fill);
}

void RoundedRectangle::itemChange(ItemChange change, const ItemChangeData& data)
{
    // A picture drawn for one ratio is drawn again for another (the window moved to a screen
    // of another scale).
    if (change == ItemDevicePixelRatioHasChanged)
        update();
    QQuickItem::itemChange(change, data);
}

QSGNode* RoundedRectangle::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    QQuickWindow* view = window();
    if (!view || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    const Parameters parameters{size(), m_radius, m_color, m_border->width(), m_border->color()};
    if (view->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return pictureNode(old, view, parameters);
    auto* node = dynamic_cast<PainterNode*>(old);
    if (!node) {
        delete old;
        node = new PainterNode(view);
    }
    node->setParameters(parameters);
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}
