// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ServicesAdaptor.h"

#include "app/AppDelegate.h"

ServicesAdaptor::ServicesAdaptor(QObject* exported, AppDelegate& delegate)
    : QDBusAbstractAdaptor(exported), m_delegate(delegate)
{}

void ServicesAdaptor::humanizeSelectedText(const QString& text, const QString& userData)
{
    m_delegate.humanizeSelectedText(text, userData);
}

void ServicesAdaptor::showSettings()
{
    // Queued: the call is answered before the window is built and shown.
    QMetaObject::invokeMethod(&m_delegate, &AppDelegate::showSettings, Qt::QueuedConnection);
}
