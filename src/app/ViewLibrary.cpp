// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The views library's side of ViewLibrary: the QML engine every window of Quorvel's shares,
// and the windows that host its views.
#include "app/ViewLibrary.h"

#include "settings/SecretFieldAccessible.h"
#include "util/Log.h"

#include <QCoreApplication>
#include <QFont>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <qqml.h>

// The registration of the Quorvel QML module's types, generated with the module; it runs once
// as the library loads, and again after a release cleared the registrations.
void qml_register_types_Quorvel();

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
        // What outlives every engine: the QML types' registrations with their property caches
        // and the QML plugins (0.3 MB), and the fonts the views were drawn with, their engines
        // and shaping data (0.4 MB). The next view registers and loads them again.
        qmlClearTypeRegistrations();
        m_registered = false;
        QFont::cleanup();
    }

private:
    // Building the engine (imports, types, caches) costs more than the rest of opening a
    // window, so only the first window after a release pays for it.
    QQmlEngine* engine()
    {
        if (!m_engine) {
            if (!m_registered) {
                qml_register_types_Quorvel();
                m_registered = true;
            }
            m_engine = new QQmlEngine(QCoreApplication::instance());
        }
        return m_engine;
    }

    QPointer<QQmlEngine> m_engine;
    bool m_registered = true;
};

} // namespace

extern "C" Q_DECL_EXPORT ViewLibrary* quorvel_view_library()
{
    static QuickViewLibrary library;
    return &library;
}
