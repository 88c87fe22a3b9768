// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NotificationServer.h"

#include "support/Polling.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace testsupport {

namespace {

RunResult dunstctl(const QStringList& arguments)
{
    return run(QStringLiteral("dunstctl"), arguments);
}

} // namespace

NotificationServer::NotificationServer() = default;

NotificationServer::~NotificationServer()
{
    stop();
}

bool NotificationServer::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("dunstctl")).isEmpty();
}

bool NotificationServer::start(int timeoutMs, const QString& config)
{
    m_process = std::make_unique<ChildProcess>();
    const QStringList arguments =
        config.isEmpty() ? QStringList() : QStringList{QStringLiteral("-config"), config};
    if (!m_process->start(QStringLiteral("dunst"), arguments))
        return false;
    return waitUntil(
        [this] { return m_process->isRunning() && dunstctl({QStringLiteral("is-paused")}).ok(); },
        timeoutMs);
}

void NotificationServer::stop()
{
    if (m_process)
        m_process->stop();
    m_process.reset();
}

int NotificationServer::displayed() const
{
    const RunResult r = dunstctl({QStringLiteral("count"), QStringLiteral("displayed")});
    return r.ok() ? r.standardOutput.trimmed().toInt() : -1;
}

bool NotificationServer::waitForDisplayed(int count, int timeoutMs) const
{
    return waitUntil([&] { return displayed() >= count; }, timeoutMs);
}

bool NotificationServer::invokeDefault() const
{
    return dunstctl({QStringLiteral("action"), QStringLiteral("0")}).ok();
}

bool NotificationServer::closeAll() const
{
    return dunstctl({QStringLiteral("close-all")}).ok() &&
           waitUntil([this] { return displayed() == 0; }, 5000);
}

QList<NotificationServer::Shown> NotificationServer::history() const
{
    // {"type": "aa{sv}", "data": [[{"summary": {"type": "s", "data": "…"}, …}, …]]}
    const QJsonDocument reply =
        QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}).standardOutput);
    QList<Shown> shown;
    for (const QJsonValue& entry :
         reply.object().value(QLatin1String("data")).toArray().at(0).toArray()) {
        const QJsonObject fields = entry.toObject();
        auto text = [&](const char* name) {
            return fields.value(QLatin1String(name))
                .toObject()
                .value(QLatin1String("data"))
                .toString();
        };
        shown.append({text("summary"), text("body")});
    }
    return shown;
}

} // namespace testsupport
