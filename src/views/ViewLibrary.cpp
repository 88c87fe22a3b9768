// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The views library's side of ViewLibrary: the QML engine every window of Quorvel's shares,
// and the windows that host its views.
#include "windows/ViewLibrary.h"

#include "util/Log.h"
#include "views/settings/SecretFieldAccessible.h"
#include "views/ui/ControlAccessibility.h"

#include <QCoreApplication>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>

namespace {

class QuickViewLibrary final : public ViewLibrary {
public:
    QuickViewLibrary()
    {
        // A small window on machines without a GPU: the software renderer keeps it far
        // lighter than OpenGL through a software rasteriser. Qt's own variables still choose
        // another renderer for those who want one.
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
            qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        settings::installSecretFieldAccessibility();
        ui::installControlAccessibility();
    }

    std::unique_ptr<QWindow> createView(const ViewOptions& options) override
    {
        auto view = std::make_unique<QQuickView>(engine(), nullptr);
        view->setFlags(options.flags);
        view->setTitle(options.title);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setMinimumSize(options.size);
        view->setMaximumSize(options.size);
        view->resize(options.size);
        view->setInitialProperties(options.initialProperties);
        view->setSource(options.source);
        for (const QQmlError& error : view->errors())
            util::logLine(QStringLiteral("❌ [Window] ") + error.toString());
        return view;
    }

    bool isReady(const QWindow& view) const override
    {
        const auto* quick = qobject_cast<const QQuickView*>(&view);
        return quick && quick->status() == QQuickView::Ready;
    }

    void release() override
    {
        if (!m_engine)
            return;
        m_engine->collectGarbage();
        delete m_engine.data();
        // The glyph and image caches the views filled.
        QPixmapCache::clear();
    }

private:
    // Building the engine (imports, types, caches) costs more than the rest of opening a
    // window, so only the first window after a release pays for it.
    QQmlEngine* engine()
    {
        if (!m_engine)
            m_engine = new QQmlEngine(QCoreApplication::instance());
        return m_engine;
    }

    QPointer<QQmlEngine> m_engine;
};

} // namespace

extern "C" Q_DECL_EXPORT ViewLibrary* quorvel_view_library()
{
    static QuickViewLibrary library;
    return &library;
}
