// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "Protocol.h"

#include "wire/Characters.h"
#include "wire/Tone.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qserver {

namespace {

Refusal refuse(std::string message, int status = 400)
{
    return Refusal{status, std::string(wire::invalidRequestType), std::move(message)};
}

} // namespace

std::variant<RewriteRequest, Refusal> parseRewriteRequest(std::string_view body)
{
    if (body.size() > wire::maxBodyBytes)
        return refuse(std::string(bodyTooLargeMessage), 413);
    QJsonParseError parseError{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(body.data(), qsizetype(body.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return refuse("The request body is not valid JSON (" +
                      parseError.errorString().toStdString() + " at offset " +
                      std::to_string(parseError.offset) + ").");
    if (!doc.isObject())
        return refuse("The request body must be a JSON object.");
    const QJsonObject o = doc.object();

    if (o.value(QLatin1String("stream")) != QJsonValue(true))
        return refuse("\"stream\" must be true: this endpoint only streams.");

    const QJsonValue examples = o.value(QLatin1String("examples"));
    if (!examples.isArray())
        return refuse("\"examples\" must be an array of strings.");
    const QJsonArray list = examples.toArray();
    if (list.size() > wire::maxSamples)
        return refuse("Too many writing samples: " + std::to_string(list.size()) + " (at most " +
                      std::to_string(wire::maxSamples) + ").");
    RewriteRequest request;
    for (const QJsonValue& e : list) {
        if (!e.isString())
            return refuse("\"examples\" must be an array of strings.");
        request.examples << e.toString();
    }

    const QJsonValue tone = o.value(QLatin1String("tone"));
    if (!tone.isString() || tone.toString().isEmpty())
        return refuse("\"tone\" must be a non-empty string.");
    request.tone = tone.toString();
    if (wire::longerThan(request.tone, wire::maxToneCharacters))
        return refuse("\"tone\" is longer than " + std::to_string(wire::maxToneCharacters) +
                      " characters.");

    const QJsonValue messages = o.value(QLatin1String("messages"));
    if (!messages.isArray() || messages.toArray().size() != 1 ||
        !messages.toArray().at(0).isObject())
        return refuse("\"messages\" must be an array of exactly one object.");
    const QJsonObject message = messages.toArray().at(0).toObject();
    if (message.value(QLatin1String("role")) != QJsonValue(QStringLiteral("user")))
        return refuse("The message's \"role\" must be \"user\".");
    const QJsonValue content = message.value(QLatin1String("content"));
    if (!content.isString())
        return refuse("The message's \"content\" must be a string.");
    const QString text = wire::textOfContent(content.toString());
    if (wire::longerThan(text, wire::maxTextCharacters))
        return refuse("The text is " + std::to_string(wire::characterCount(text)) +
                      " characters long; at most " + std::to_string(wire::maxTextCharacters) +
                      " are rewritten at once.");
    request.text = text;
    return request;
}

std::string ownVersionRecord()
{
    const QString version = QStringLiteral(QUORVEL_VERSION);
    const QJsonObject data{
        {QStringLiteral("current_version"), version},
        {QStringLiteral("download_url"), QStringLiteral(QUORVEL_DOWNLOAD_URL)},
        {QStringLiteral("release_notes"),
         QStringLiteral("Quorvel %1, the version this server came with.").arg(version)},
        {QStringLiteral("force_update"), false},
        {QStringLiteral("minimum_supported_version"), version}};
    const QJsonObject record{{QStringLiteral("success"), true},
                             {QStringLiteral("data"), data},
                             {QStringLiteral("error"), QJsonValue::Null}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString();
}

std::string checkVersionRecord(std::string_view json)
{
    QJsonParseError parseError{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return "not valid JSON (" + parseError.errorString().toStdString() + ")";
    if (!doc.isObject())
        return "not a JSON object";
    const QJsonObject o = doc.object();
    if (!o.value(QLatin1String("success")).isBool())
        return "\"success\" must be true or false";
    const QJsonValue data = o.value(QLatin1String("data"));
    if (data.isNull() || data.isUndefined())
        return {};
    if (!data.isObject())
        return "\"data\" must be an object";
    const QJsonObject d = data.toObject();
    for (const char* name :
         {"current_version", "download_url", "release_notes", "minimum_supported_version"})
        if (!d.value(QLatin1String(name)).isString())
            return std::string("\"data\" needs the string \"") + name + "\"";
    if (!d.value(QLatin1String("force_update")).isBool())
        return "\"data\" needs the boolean \"force_update\"";
    const QJsonValue error = o.value(QLatin1String("error"));
    if (!error.isUndefined() && !error.isNull() && !error.isString())
        return "\"error\" must be a string or null";
    return {};
}

} // namespace qserver
