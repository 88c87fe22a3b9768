// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "popup/PopupWindowController.h"

#include "popup/PopupViewModel.h"
#include "windows/WindowPlacement.h"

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

void PopupWindowController::showWindow(const std::optional<QRect>& programFrame)
{
    m_programFrame = programFrame;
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
    if (QScreen* screen = placement::screenForFrame(m_programFrame)) {
        const QRect area = screen->availableGeometry();
        // On a screen too small for it the popup is shorter (or narrower): the middle
        // scrolls, and the header and the buttons stay in view.
        const QSize size = QSize(width, height).boundedTo(area.size());
        m_window->setMinimumSize(size);
        m_window->setMaximumSize(size);
        m_window->resize(size);
        m_window->setScreen(screen);
        m_window->setPosition(placement::centredInside(area, size).topLeft());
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
