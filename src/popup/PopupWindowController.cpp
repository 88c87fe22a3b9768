// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupWindowController.h"

#include "popup/PopupViewModel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

PopupWindowController::PopupWindowController(const QString& selectedText,
                                             PopupViewModel::Wiring wiring, QObject* parent)
    : QObject(parent), m_model(new PopupViewModel(selectedText, std::move(wiring), this))
{
    build();
    connect(m_model, &PopupViewModel::reopenRequested, this, &PopupWindowController::reopen);
}

// The window goes first: its view refers to the model.
PopupWindowController::~PopupWindowController()
{
    m_window.reset();
}

void PopupWindowController::build()
{
    ViewLibrary* library = QuickWindowController::views();
    if (!library)
        return;
    // A utility window: kept above normal windows, out of the task bar; the view draws its
    // own header and close button in place of a title bar.
    m_window = library->createView({
        QStringLiteral("Quorvel"),
        QSize(width, height),
        QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")),
        {{QStringLiteral("vm"), QVariant::fromValue(m_model)}},
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint,
    });
    if (m_window)
        watch(*m_window);
}

void PopupWindowController::showWindow()
{
    if (!m_window)
        build();
    if (!m_window)
        return;
    centre();
    present();
}

void PopupWindowController::reopen()
{
    if (!m_window) {
        build();
        if (!m_window)
            return;
        centre();
    }
    present();
}

void PopupWindowController::centre()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_window->setScreen(screen);
        m_window->setPosition(area.center() - QPoint(width / 2, height / 2));
    }
}

void PopupWindowController::present()
{
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void PopupWindowController::close()
{
    if (m_window)
        m_window->close();
}
