// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/VersionResponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

QString typeName(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Reads the members of one object; the first problem ends the reading and is kept.
class Reader {
public:
    Reader(const QJsonObject& object, QString path) : m_object(object), m_path(std::move(path)) {}

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

    // A member that must be there, with this type, and not null.
    QJsonValue required(const char* key, QJsonValue::Type type, const char* typeText)
    {
        if (failed())
            return {};
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined()) {
            fail(QStringLiteral("No value for the key \"%1\"").arg(where(key)));
            return {};
        }
        return expect(v, key, type, typeText);
    }
    // A member that may be missing or null; otherwise of this type.
    QJsonValue optional(const char* key, QJsonValue::Type type, const char* typeText)
    {
        if (failed())
            return {};
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return {};
        return expect(v, key, type, typeText);
    }

private:
    QString where(const char* key) const
    {
        return m_path.isEmpty() ? QLatin1String(key)
                                : m_path + QLatin1Char('.') + QLatin1String(key);
    }
    QJsonValue expect(const QJsonValue& v, const char* key, QJsonValue::Type type,
                      const char* typeText)
    {
        if (v.type() == type)
            return v;
        fail(QStringLiteral("Expected %1 for \"%2\" but found %3")
                 .arg(QLatin1String(typeText), where(key), typeName(v)));
        return {};
    }
    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = QStringLiteral("The data couldn't be read: ") + message + QLatin1Char('.');
    }

    QJsonObject m_object;
    QString m_path;
    QString m_error;
};

} // namespace

std::optional<VersionResponse> VersionResponse::decode(const QByteArray& body, QString* error)
{
    auto failWith = [error](const QString& message) {
        if (error)
            *error = message;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failWith(QStringLiteral("The data couldn't be read because it isn't valid JSON (%1 "
                                       "at offset %2).")
                            .arg(parseError.errorString())
                            .arg(parseError.offset));
    if (!doc.isObject())
        return failWith(QStringLiteral("The data couldn't be read: expected an object but found "
                                       "%1.")
                            .arg(doc.isArray() ? QStringLiteral("an array")
                                               : QStringLiteral("something else")));

    VersionResponse response;
    Reader top(doc.object(), QString());
    response.success = top.required("success", QJsonValue::Bool, "a boolean").toBool();
    const QJsonValue data = top.optional("data", QJsonValue::Object, "an object");
    const QJsonValue message = top.optional("error", QJsonValue::String, "a string");
    if (top.failed())
        return failWith(top.error());
    if (message.isString())
        response.error = message.toString();

    if (data.isObject()) {
        Reader inner(data.toObject(), QStringLiteral("data"));
        VersionData d;
        d.currentVersion =
            inner.required("current_version", QJsonValue::String, "a string").toString();
        d.downloadUrl = inner.required("download_url", QJsonValue::String, "a string").toString();
        d.releaseNotes = inner.required("release_notes", QJsonValue::String, "a string").toString();
        d.forceUpdate = inner.required("force_update", QJsonValue::Bool, "a boolean").toBool();
        d.minimumSupportedVersion =
            inner.required("minimum_supported_version", QJsonValue::String, "a string").toString();
        if (inner.failed())
            return failWith(inner.error());
        response.data = d;
    }
    return response;
}
