// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuickWindowController.h"

#include "util/Log.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

QQmlEngine* QuickWindowController::sharedEngine()
{
    static QQmlEngine* engine = new QQmlEngine(QCoreApplication::instance());
    return engine;
}

QuickWindowController::QuickWindowController(const Options& options, QObject* parent)
    : QObject(parent), m_window(std::make_unique<QQuickView>(sharedEngine(), nullptr))
{
    QQuickView& view = *m_window;
    view.setFlags(options.flags);
    view.setTitle(options.title);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setMinimumSize(options.size);
    view.setMaximumSize(options.size);
    view.resize(options.size);
    view.setInitialProperties(options.initialProperties);
    view.setSource(options.source);
    for (const QQmlError& error : view.errors())
        util::logLine(QStringLiteral("❌ [Window] ") + error.toString());
    view.installEventFilter(this);
}

QuickWindowController::~QuickWindowController() = default;

bool QuickWindowController::isReady() const
{
    return m_window->status() == QQuickView::Ready;
}

void QuickWindowController::center()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    m_window->setScreen(screen);
    const QSize size = m_window->size();
    m_window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void QuickWindowController::showWindow()
{
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QuickWindowController::close()
{
    m_window->close();
}

bool QuickWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close) {
        Q_EMIT windowWillClose(m_window.get());
        // Closing hides: a QWindow that takes its close event destroys its native window,
        // and the next showing would be a new window the window manager places afresh.
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
