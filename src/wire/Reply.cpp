// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire/Reply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace wire {

namespace {

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

std::string dataEvent(std::string_view payload)
{
    std::string event;
    event.reserve(dataPrefix.size() + payload.size() + 2);
    event += dataPrefix;
    event += payload;
    event += "\n\n";
    return event;
}

std::string commentEvent(std::string_view text)
{
    std::string event;
    event.reserve(text.size() + 4);
    event += ": ";
    event += text;
    event += "\n\n";
    return event;
}

std::string deltaPayload(const QString& content, std::string_view model)
{
    const QJsonObject choice{
        {QStringLiteral("index"), 0},
        {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}},
        {QStringLiteral("finish_reason"), QJsonValue::Null}};
    const QJsonObject chunk{{QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("model"), text(model)},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return QJsonDocument(chunk).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<QString> deltaContent(const QJsonObject& chunk)
{
    const QJsonValue content = chunk.value(QLatin1String("choices"))
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value(QLatin1String("delta"))
                                   .toObject()
                                   .value(QLatin1String("content"));
    if (!content.isString())
        return std::nullopt;
    return content.toString();
}

std::string errorObject(std::string_view type, std::string_view message)
{
    const QJsonObject error{{QStringLiteral("type"), text(type)},
                            {QStringLiteral("message"), text(message)}};
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), error}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

bool isInvalidKeyError(const QString& type, const QString& message)
{
    return type == text(invalidRequestType) && message.contains(text(invalidKeyWords));
}

} // namespace wire
