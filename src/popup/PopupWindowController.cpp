// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupWindowController.h"

#include "app/QuickWindowController.h"
#include "popup/PopupViewModel.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

PopupWindowController::PopupWindowController(const QString& selectedText,
                                             PopupViewModel::Wiring wiring, QObject* parent)
    : QObject(parent),
      m_window(std::make_unique<QQuickView>(QuickWindowController::sharedEngine(), nullptr))
{
    m_model = new PopupViewModel(selectedText, std::move(wiring), m_window.get());
    QQuickView& view = *m_window;
    // A utility window: kept above normal windows, out of the task bar; the view draws its
    // own header and close button in place of a title bar.
    view.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view.setTitle(QStringLiteral("Quorvel"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setMinimumSize(QSize(width, height));
    view.setMaximumSize(QSize(width, height));
    view.resize(width, height);
    view.setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(m_model)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")));
}

PopupWindowController::~PopupWindowController() = default;

void PopupWindowController::showWindow()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_window->setScreen(screen);
        m_window->setPosition(area.center() - QPoint(width / 2, height / 2));
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void PopupWindowController::close()
{
    m_window->close();
}
