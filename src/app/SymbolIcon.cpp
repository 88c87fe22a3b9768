// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SymbolIcon.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

namespace ui {

namespace {

class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(std::shared_ptr<QSvgRenderer> renderer, const QColor& color)
        : m_renderer(std::move(renderer)), m_color(color)
    {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect.topLeft(), scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in device pixels already (QIcon::pixmap multiplies it by the ratio).
    QPixmap scaledPixmap(const QSize& asked, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        const QSize size = actualSize(asked, mode, state);
        if (size.isEmpty())
            return {};
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&painter, QRectF(QPointF(0, 0), size));
        // Keep the symbol's coverage, swap its black for the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        QColor color = m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        painter.fillRect(image.rect(), color);
        painter.end();
        QPixmap pixmap = QPixmap::fromImage(std::move(image));
        pixmap.setDevicePixelRatio(scale > 0 ? scale : 1.0);
        return pixmap;
    }

    // The symbol's own proportions, as large as fits: a tray that gives the icon a slot one
    // pixel taller than wide gets the mark square, centred in it, not stretched.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QSize own = m_renderer->defaultSize();
        return own.isEmpty() ? size : own.scaled(size, Qt::KeepAspectRatio);
    }

    // What a StatusNotifierItem host is offered as pictures.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QString key() const override { return QStringLiteral("quorvel-tinted-symbol"); }
    QIconEngine* clone() const override { return new TintedSymbolEngine(*this); }

private:
    std::shared_ptr<QSvgRenderer> m_renderer; // copies of the icon share it; GUI thread only
    QColor m_color;
};

} // namespace

QIcon tintedSymbolIcon(const QString& svgPath, const QColor& color)
{
    auto renderer = std::make_shared<QSvgRenderer>(svgPath);
    if (!renderer->isValid())
        return {};
    return QIcon(new TintedSymbolEngine(std::move(renderer), color));
}

} // namespace ui
