// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/Request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wire {

namespace {

QString prompt()
{
    return QString::fromUtf8(promptLine.data(), qsizetype(promptLine.size()));
}

} // namespace

QString userContent(const QString& text)
{
    return prompt() + text;
}

QString textOfContent(const QString& content)
{
    const QString line = prompt();
    return content.startsWith(line) ? content.mid(line.size()) : content;
}

QByteArray requestBody(const QString& text, const QString& tone, const QStringList& examples)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), userContent(text)}};
    const QJsonObject body{{QStringLiteral("stream"), true},
                           {QStringLiteral("examples"), QJsonArray::fromStringList(examples)},
                           {QStringLiteral("tone"), tone},
                           {QStringLiteral("messages"), QJsonArray{message}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace wire
