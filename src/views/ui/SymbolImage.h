// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QSvgRenderer;

// One of the symbols Quorvel ships (resources/icons), drawn from its SVG in a single colour.
// The SVGs are painted black; the item keeps their shape and replaces the paint with `color`,
// so one file serves every tint and every theme.
class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // When valid, the paint runs from `color` at the top leading corner to this colour at the
    // bottom trailing one.
    Q_PROPERTY(QColor gradientTo READ gradientTo WRITE setGradientTo NOTIFY colorChanged)
    // Stroke widths times this; a bold symbol is the same drawing with heavier lines.
    Q_PROPERTY(qreal strokeScale READ strokeScale WRITE setStrokeScale NOTIFY strokeScaleChanged)
    // The symbol's size against the text size it stands beside.
    Q_PROPERTY(qreal extent READ extent NOTIFY nameChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    struct Symbol {
        const char* name;
        const char* file; // under qrc:/qt/qml/Quorvel/icons/
        qreal extent;
    };
    // Every symbol the views may ask for, by name.
    static const std::vector<Symbol>& catalogue();
    static QString resourcePath(const QString& name);

    explicit SymbolImage(QQuickItem* parent = nullptr);
    ~SymbolImage() override;

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor gradientTo() const { return m_gradientTo; }
    void setGradientTo(const QColor& color);
    qreal strokeScale() const { return m_strokeScale; }
    void setStrokeScale(qreal scale);
    qreal extent() const;
    bool known() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void strokeScaleChanged();

private:
    void reload();

    QString m_name;
    QColor m_color = Qt::black;
    QColor m_gradientTo;
    qreal m_strokeScale = 1;
    // Built on the GUI thread; paint() runs on the render thread while the GUI thread waits.
    std::unique_ptr<QSvgRenderer> m_renderer;
};
