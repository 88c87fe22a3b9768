// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ServicesAdaptor.h"

#include "app/AppDelegate.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"

ServicesAdaptor::ServicesAdaptor(QObject* exported, AppDelegate& delegate)
    : QDBusAbstractAdaptor(exported), m_delegate(delegate)
{}

void ServicesAdaptor::humanizeSelectedText(const QString& text, const QString& userData)
{
    m_delegate.humanizeSelectedText(text, userData);
}

void ServicesAdaptor::showSettings()
{
    AppDelegate* delegate = &m_delegate;
    platform::mainQueue().async([delegate] { delegate->showSettings(); });
}
