// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/StorageManager.h"

#include "BuildConfig.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "util/Log.h"

#include <QJSEngine>
#include <QSettings>
#include <QStandardPaths>

namespace {

// INI keeps no types: a one-item list reads back as a string, an empty list as @Invalid(),
// a boolean as the text "true"/"false". These readers undo that.
QStringList readStringList(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QStringList:
        return v.toStringList();
    case QMetaType::QString:
        return {v.toString()};
    default:
        return {};
    }
}

bool readBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return false;
}

} // namespace

StorageManager& StorageManager::shared()
{
    // C++ guarantees one initialisation even when two first accesses meet.
    static StorageManager* instance =
        new StorageManager(std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat),
                           platform::current().credentials);
    return *instance;
}

StorageManager* StorageManager::create(QQmlEngine*, QJSEngine*)
{
    StorageManager* store = &shared();
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

QString StorageManager::settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvel/quorvel.conf");
}

StorageManager::StorageManager(std::unique_ptr<QSettings> settings,
                               platform::CredentialStore* credentials, const QString& apiBase,
                               QObject* parent)
    : QObject(parent), m_defaults(std::move(settings)), m_credentials(credentials)
{
    m_examples = readStringList(m_defaults->value(QLatin1String(examplesKey)));
    m_apiBase = apiBase.isEmpty() ? QString::fromUtf8(build::apiBase) : apiBase;
    loadApiKey();
    const QVariant when = m_defaults->value(QLatin1String(lastVersionCheckKey));
    if (when.typeId() == QMetaType::QDateTime && when.toDateTime().isValid())
        m_lastVersionCheck = when.toDateTime();
    const QVariant enabled = m_defaults->value(QLatin1String(updateCheckEnabledKey));
    m_updateCheckEnabled = readBool(enabled);
    if (!m_updateCheckEnabled && !enabled.isValid() &&
        !m_defaults->contains(QLatin1String(updateCheckEnabledKey)))
        setUpdateCheckEnabled(true);
}

StorageManager::~StorageManager() = default;

void StorageManager::loadApiKey()
{
    const QVariant legacyValue = m_defaults->value(QLatin1String(legacyApiKeyKey));
    const bool hasLegacy = legacyValue.typeId() == QMetaType::QString;
    const QString legacy = legacyValue.toString();

    const auto stored = m_credentials ? m_credentials->read(QLatin1String(credentialAccount))
                                      : platform::CredentialStore::ReadResult{
                                            platform::CredentialStore::Status::Unavailable, {}};
    if (stored.status == platform::CredentialStore::Status::Ok)
        m_apiKey = stored.value;

    if (stored.status == platform::CredentialStore::Status::Unavailable) {
        reportCredentialStoreDown();
        // The old plain entry stays where it is: removing it now would lose the token.
        if (hasLegacy)
            m_apiKey = legacy;
        return;
    }
    if (!hasLegacy)
        return;
    if (stored.status == platform::CredentialStore::Status::NotFound && !legacy.isEmpty()) {
        if (m_credentials->write(QLatin1String(credentialAccount), legacy) !=
            platform::CredentialStore::Status::Ok) {
            reportCredentialStoreDown();
            m_apiKey = legacy;
            return;
        }
        m_apiKey = legacy;
    }
    m_defaults->remove(QLatin1String(legacyApiKeyKey));
}

void StorageManager::reportCredentialStoreDown()
{
    if (!m_credentialsAvailable)
        return;
    m_credentialsAvailable = false;
    util::logLine(
        QStringLiteral("⚠️ [StorageManager] The desktop keyring did not answer; the API "
                       "token is kept in memory for this run only"));
}

void StorageManager::setExamples(const QStringList& examples)
{
    m_examples = examples;
    Q_EMIT changed();
    m_defaults->setValue(QLatin1String(examplesKey), m_examples);
}

void StorageManager::setApiKey(const QString& apiKey)
{
    m_apiKey = apiKey;
    Q_EMIT changed();
    if (!m_credentials) {
        reportCredentialStoreDown();
        return;
    }
    const QString account = QLatin1String(credentialAccount);
    // An empty token means "none": the keyring item goes rather than holding an empty secret.
    const auto status =
        apiKey.isEmpty() ? m_credentials->remove(account) : m_credentials->write(account, apiKey);
    if (status == platform::CredentialStore::Status::Unavailable)
        reportCredentialStoreDown();
    else
        m_credentialsAvailable = true;
}

void StorageManager::setLastVersionCheck(const std::optional<QDateTime>& when)
{
    m_lastVersionCheck = when;
    Q_EMIT changed();
    if (when)
        m_defaults->setValue(QLatin1String(lastVersionCheckKey), *when);
    else
        m_defaults->remove(QLatin1String(lastVersionCheckKey));
}

void StorageManager::setLastVersionCheckOrNull(const QDateTime& when)
{
    setLastVersionCheck(when.isValid() ? std::optional<QDateTime>(when) : std::nullopt);
}

void StorageManager::setUpdateCheckEnabled(bool enabled)
{
    m_updateCheckEnabled = enabled;
    Q_EMIT changed();
    m_defaults->setValue(QLatin1String(updateCheckEnabledKey), enabled);
}
