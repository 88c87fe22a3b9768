// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ui/SymbolImage.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

const SymbolImage::Symbol* find(const QString& name)
{
    for (const SymbolImage::Symbol& s : SymbolImage::catalogue())
        if (name == QLatin1String(s.name))
            return &s;
    return nullptr;
}

// The file's bytes, read once per process (GUI thread only).
QByteArray svgData(const QString& path)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(path);
    if (it != cache.cend())
        return *it;
    QFile file(path);
    QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(path, data);
    return data;
}

QByteArray withStrokesScaled(QByteArray svg, qreal scale)
{
    static const QRegularExpression width(QStringLiteral(R"re(stroke-width="([0-9.]+)")re"));
    QString text = QString::fromUtf8(svg);
    QString out;
    qsizetype last = 0;
    for (auto it = width.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QStringLiteral("stroke-width=\"%1\"").arg(m.captured(1).toDouble() * scale);
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out.toUtf8();
}

} // namespace

const std::vector<SymbolImage::Symbol>& SymbolImage::catalogue()
{
    static const std::vector<Symbol> symbols{
        {"arrow.clockwise", "arrow.clockwise.svg", 0.95},
        {"arrow.right", "arrow.right.svg", 0.9},
        {"bolt.fill", "bolt.fill.svg", 1.0},
        {"checkmark", "checkmark.svg", 0.85},
        {"checkmark.circle.fill", "checkmark.circle.fill.svg", 1.0},
        {"chevron.down", "chevron.down.svg", 0.8},
        {"chevron.up", "chevron.up.svg", 0.8},
        {"doc.on.clipboard", "doc.on.clipboard.svg", 1.0},
        {"doc.on.doc", "doc.on.doc.svg", 1.0},
        {"exclamationmark.triangle", "exclamationmark.triangle.svg", 1.1},
        {"exclamationmark.triangle.fill", "exclamationmark.triangle.fill.svg", 1.1},
        {"info.circle", "info.circle.svg", 1.0},
        {"key.fill", "key.fill.svg", 1.0},
        {"lock.fill", "lock.fill.svg", 0.95},
        {"minus.circle.fill", "minus.circle.fill.svg", 1.0},
        {"plus", "plus.svg", 0.9},
        {"sparkles", "sparkles.svg", 1.0},
        {"wand.and.stars", "wand.and.stars.svg", 1.0},
        {"xmark", "xmark.svg", 0.8},
    };
    return symbols;
}

QString SymbolImage::resourcePath(const QString& name)
{
    const Symbol* s = find(name);
    return s ? QStringLiteral(":/qt/qml/Quorvel/icons/") + QLatin1String(s->file) : QString();
}

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

SymbolImage::~SymbolImage() = default;

void SymbolImage::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    reload();
    Q_EMIT nameChanged();
}

void SymbolImage::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SymbolImage::setGradientTo(const QColor& color)
{
    if (color == m_gradientTo)
        return;
    m_gradientTo = color;
    update();
    Q_EMIT colorChanged();
}

void SymbolImage::setStrokeScale(qreal scale)
{
    if (qFuzzyCompare(scale, m_strokeScale))
        return;
    m_strokeScale = scale;
    reload();
    Q_EMIT strokeScaleChanged();
}

qreal SymbolImage::extent() const
{
    const Symbol* s = find(m_name);
    return s ? s->extent : 1.0;
}

bool SymbolImage::known() const
{
    return find(m_name) != nullptr;
}

void SymbolImage::reload()
{
    m_renderer.reset();
    if (!m_name.isEmpty()) {
        const QString path = resourcePath(m_name);
        QByteArray data = path.isEmpty() ? QByteArray() : svgData(path);
        if (data.isEmpty()) {
            qWarning("SymbolImage: no symbol named \"%s\"", qPrintable(m_name));
        } else {
            if (!qFuzzyCompare(m_strokeScale, 1.0))
                data = withStrokesScaled(data, m_strokeScale);
            m_renderer = std::make_unique<QSvgRenderer>(data);
        }
    }
    update();
}

void SymbolImage::paint(QPainter* painter)
{
    if (!m_renderer || !m_renderer->isValid() || width() <= 0 || height() <= 0)
        return;
    // The item's own surface starts transparent: draw the shape, then keep its coverage
    // and swap its paint for the colour.
    const QRectF bounds(0, 0, width(), height());
    painter->setRenderHint(QPainter::Antialiasing);
    m_renderer->render(painter, bounds);
    painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
    if (m_gradientTo.isValid()) {
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, m_gradientTo);
        painter->fillRect(bounds, gradient);
    } else {
        painter->fillRect(bounds, m_color);
    }
}
