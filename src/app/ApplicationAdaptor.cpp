// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ApplicationAdaptor.h"

#include "app/AppDelegate.h"
#include "platform/MainQueue.h"
#include "util/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>

ApplicationAdaptor::ApplicationAdaptor(QObject* exported, AppDelegate& delegate,
                                       platform::MainQueue& queue)
    : QDBusAbstractAdaptor(exported), m_delegate(delegate), m_queue(queue)
{}

void ApplicationAdaptor::Activate(const QVariantMap&)
{
    util::logLine(QStringLiteral("🔧 [Service] Activated by another start"));
    m_delegate.reopen();
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap& platformData)
{
    Activate(platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& name, const QVariantList&,
                                        const QVariantMap&, const QDBusMessage& message)
{
    if (name == QLatin1String(settingsAction)) {
        util::logLine(QStringLiteral("🔧 [Service] Action: settings"));
        m_delegate.showSettings();
    } else if (name == QLatin1String(rewriteAction)) {
        util::logLine(QStringLiteral("🔧 [Service] Action: rewrite"));
        // After the reply: the selection is read while the command has already ended.
        m_queue.async([this] { m_delegate.triggerHumanize(); });
    } else if (name == QLatin1String(undoAction)) {
        util::logLine(QStringLiteral("🔧 [Service] Action: undo"));
        if (!m_delegate.canUndoReplace()) {
            util::logLine(QStringLiteral("↩️ [Undo] Nothing to undo"));
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QLatin1String(nothingToUndoError), AppDelegate::nothingToUndo()));
            return;
        }
        // After the reply, as the menu's entry would once the menu has closed.
        m_queue.async([this] { m_delegate.undoReplace(); });
    } else if (name == QLatin1String(quitAction)) {
        util::logLine(QStringLiteral("🔧 [Service] Action: quit"));
        // After the reply has gone out, as the menu's "Quit Quorvel" would.
        m_queue.async([this] { m_delegate.quit(); });
    } else {
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(message.createErrorReply(
            QDBusError::InvalidArgs, QStringLiteral("Quorvel has no action named ") + name));
    }
}
