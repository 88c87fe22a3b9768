// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The outline of a RoundedRectangle: a line of `width` inside its edge.
class RoundedRectangleBorder : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY changed)

public:
    using QObject::QObject;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal width() const { return m_width; }
    void setWidth(qreal width);

Q_SIGNALS:
    void changed();

private:
    QColor m_color = Qt::black;
    qreal m_width = 0;
};

// A rectangle with round corners, filled and outlined: what QML's Rectangle draws, with the same
// properties (color, radius, border.color, border.width), drawn right at every scale.
//
// Qt 6.4's software renderer, which Quorvel's windows use, builds a round Rectangle from
// pieces (four corners cut from one picture, and strips between them) that only meet at whole
// device pixels: at a scale of 1.5 an odd radius, an odd size or an odd position leaves notches
// in the curve and steps in the outline. This item draws the shape as one antialiased path on
// the device pixel grid instead, with its edges and its outline on whole device pixels, so it
// is crisp and the same at 1, 1.5 and 2.
class RoundedRectangle : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(RoundedRectangleBorder* border READ border CONSTANT)

public:
    explicit RoundedRectangle(QQuickItem* parent = nullptr);
    ~RoundedRectangle() override;

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    RoundedRectangleBorder* border() const { return m_border; }

    // What the item draws, for one device pixel ratio: the shape in device pixels, its edges
    // and its outline rounded to whole pixels. `bounds` is the item's rectangle in device pixels.
    struct Shape {
        QRectF outer;
        qreal radius = 0;
        qreal borderWidth = 0; // whole device pixels; 0: no outline
        QColor fill;
        QColor line;
    };
    static Shape shapeFor(const QRectF& bounds, qreal devicePixelRatio, qreal radius,
                          const QColor& fill, qreal borderWidth, const QColor& line);
    static void paintShape(QPainter& painter, const Shape& shape);

Q_SIGNALS:
    void colorChanged();
    void radiusChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QColor m_color = Qt::white;
    qreal m_radius = 0;
    RoundedRectangleBorder* m_border;
};
