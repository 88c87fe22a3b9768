// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StorageManager.h"

#include "BuildConfig.h"
#include "platform/CredentialStore.h"
#include "platform/Platform.h"
#include "platform/Shortcut.h"
#include "util/Log.h"

#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

#include <utility>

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

// The one line that tells the user the keyring does not hold the token, and why.
QString saveErrorText(bool removing, platform::CredentialStore::Failure failure)
{
    using Failure = platform::CredentialStore::Failure;
    QString why;
    switch (failure) {
    case Failure::NoService:
        why = StorageManager::tr("no keyring is running");
        break;
    case Failure::NoAnswer:
        why = StorageManager::tr("it did not answer");
        break;
    case Failure::Locked:
        why = StorageManager::tr("it stayed locked");
        break;
    case Failure::Refused:
    case Failure::None:
        why = StorageManager::tr("it reported an error");
        break;
    }
    return (removing
                ? StorageManager::tr("Quorvel could not remove the token from the keyring: %1.")
                : StorageManager::tr("Quorvel could not store the token in the keyring: %1."))
        .arg(why);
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
    loadTones();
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
    // A hand-edited file may name a bare key, which would take that key from every program.
    const auto keys = platform::shortcut::fromPortableText(
        m_defaults->value(QLatin1String(globalShortcutKey)).toString());
    m_globalShortcut = keys && (keys->keyboardModifiers() &
                                (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                           ? *keys
                           : platform::shortcut::defaultKeys();
    m_constructed = true;
}

StorageManager::~StorageManager() = default;

void StorageManager::loadApiKey()
{
    const QVariant legacyValue = m_defaults->value(QLatin1String(legacyApiKeyKey));
    const bool hasLegacy = legacyValue.typeId() == QMetaType::QString;
    const QString legacy = legacyValue.toString();
    if (!m_credentials) {
        apiKeyRead({platform::CredentialStore::Status::Unavailable, {}}, hasLegacy, legacy);
        return;
    }
    QPointer<StorageManager> self(this);
    m_credentials->read(QLatin1String(credentialAccount),
                        [self, hasLegacy, legacy](const platform::CredentialStore::ReadResult& r) {
                            if (self)
                                self->apiKeyRead(r, hasLegacy, legacy);
                        });
}

void StorageManager::apiKeyRead(const platform::CredentialStore::ReadResult& stored, bool hasLegacy,
                                const QString& legacy)
{
    using Status = platform::CredentialStore::Status;
    // A token assigned while the keyring was still answering is the newer one, and its
    // write is already queued behind this read.
    const bool keep = !m_apiKeyAssigned;
    if (stored.status == Status::Ok && keep)
        m_apiKey = stored.value;

    if (stored.status == Status::Unavailable) {
        reportCredentialStoreDown();
        // The old plain entry stays where it is: removing it now would lose the token.
        if (hasLegacy && keep)
            m_apiKey = legacy;
        finishLoadingApiKey();
        return;
    }
    if (!hasLegacy) {
        finishLoadingApiKey();
        return;
    }
    if (stored.status == Status::NotFound && !legacy.isEmpty() && keep) {
        m_apiKey = legacy;
        QPointer<StorageManager> self(this);
        m_credentials->write(
            QLatin1String(credentialAccount), legacy,
            [self](Status status, platform::CredentialStore::Failure) {
                if (!self)
                    return;
                if (status != Status::Ok) {
                    self->reportCredentialStoreDown();
                    return; // the plain entry stays until the keyring holds the token
                }
                // The token in the clear leaves the disk now, not at the next write of the file.
                self->m_defaults->remove(QLatin1String(legacyApiKeyKey));
                self->m_defaults->sync();
            });
        finishLoadingApiKey();
        return;
    }
    m_defaults->remove(QLatin1String(legacyApiKeyKey));
    m_defaults->sync();
    finishLoadingApiKey();
}

void StorageManager::finishLoadingApiKey(bool announce)
{
    if (m_apiKeyLoaded)
        return;
    m_apiKeyLoaded = true;
    // Loading announces nothing; a token that arrives after construction (a keyring that
    // was unlocked later) is news to the views already showing the store.
    if (announce && m_constructed)
        Q_EMIT changed();
    Q_EMIT apiKeyLoaded();
}

void StorageManager::whenApiKeyLoaded(QObject* context, std::function<void()> fn)
{
    if (m_apiKeyLoaded) {
        fn();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &StorageManager::apiKeyLoaded, context ? context : this,
                          [connection, fn = std::move(fn)] {
                              QObject::disconnect(*connection);
                              fn();
                          });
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

void StorageManager::loadTones()
{
    QList<Tone> list;
    const int count = m_defaults->beginReadArray(QLatin1String(tonesKey));
    for (int i = 0; i < count; ++i) {
        m_defaults->setArrayIndex(i);
        Tone tone;
        tone.builtIn = m_defaults->value(QLatin1String("tone")).toString();
        tone.name = m_defaults->value(QLatin1String("name")).toString();
        tone.instruction = m_defaults->value(QLatin1String("instruction")).toString();
        const QVariant visible = m_defaults->value(QLatin1String("visible"));
        tone.visible = !visible.isValid() || readBool(visible);
        // An entry that names a tone unknown to this version (or nothing at all) is left out
        // rather than read as one of the user's own.
        if (tone.isBuiltIn() || !tone.name.isEmpty() || !tone.instruction.isEmpty())
            list.append(tone);
    }
    m_defaults->endArray();
    m_tones = tones::normalized(count > 0 ? list : tones::builtIn());
}

void StorageManager::setTones(const QList<Tone>& tones)
{
    m_tones = tones::normalized(tones);
    Q_EMIT changed();
    // Written afresh: entries of a longer list written before would stay behind otherwise.
    m_defaults->remove(QLatin1String(tonesKey));
    m_defaults->beginWriteArray(QLatin1String(tonesKey), int(m_tones.size()));
    for (int i = 0; i < m_tones.size(); ++i) {
        const Tone& tone = m_tones.at(i);
        m_defaults->setArrayIndex(i);
        if (tone.isBuiltIn()) {
            m_defaults->setValue(QLatin1String("tone"), tone.builtIn);
        } else {
            m_defaults->setValue(QLatin1String("name"), tone.name);
            m_defaults->setValue(QLatin1String("instruction"), tone.instruction);
        }
        m_defaults->setValue(QLatin1String("visible"), tone.visible);
    }
    m_defaults->endArray();
}

void StorageManager::setApiKey(const QString& apiKey)
{
    assignApiKey(apiKey);
    saveApiKey();
}

void StorageManager::editApiKey(const QString& apiKey)
{
    assignApiKey(apiKey);
}

void StorageManager::assignApiKey(const QString& apiKey)
{
    m_apiKey = apiKey;
    m_apiKeyAssigned = true;
    m_apiKeyUnsaved = true;
    Q_EMIT changed();
    finishLoadingApiKey(/*announce=*/false);
}

void StorageManager::saveApiKey()
{
    if (!m_apiKeyUnsaved)
        return;
    if (m_apiKeyWriting) {
        m_apiKeySaveQueued = true;
        return;
    }
    writeApiKey();
}

void StorageManager::retryApiKeySave()
{
    if (m_apiKeySave == ApiKeySave::Failed)
        m_apiKeyUnsaved = true;
    saveApiKey();
}

void StorageManager::writeApiKey()
{
    using platform::CredentialStore;
    m_apiKeyUnsaved = false;
    const QString value = m_apiKey;
    m_apiKeyWriting = true;
    setApiKeySave(ApiKeySave::Saving);
    if (!m_credentials) {
        apiKeyWritten(value, CredentialStore::Status::Unavailable,
                      CredentialStore::Failure::NoService);
        return;
    }
    const QString account = QLatin1String(credentialAccount);
    QPointer<StorageManager> self(this);
    auto done = [self, value](CredentialStore::Status status, CredentialStore::Failure failure) {
        if (self)
            self->apiKeyWritten(value, status, failure);
    };
    // An empty token means "none": the keyring item goes rather than holding an empty secret.
    if (value.isEmpty())
        m_credentials->remove(account, done);
    else
        m_credentials->write(account, value, done);
}

void StorageManager::apiKeyWritten(const QString& written, platform::CredentialStore::Status status,
                                   platform::CredentialStore::Failure failure)
{
    m_apiKeyWriting = false;
    const bool queued = std::exchange(m_apiKeySaveQueued, false);
    if (status == platform::CredentialStore::Status::Unavailable) {
        m_credentialsAvailable = false;
        // What was assigned since is not written after it: each write may have the keyring
        // ask the user to unlock it, and the user has just said no (or it cannot be reached).
        // The next edit, or a retry, tries again.
        m_apiKeyUnsaved = false;
        const QString error = saveErrorText(written.isEmpty(), failure);
        util::logLine(QStringLiteral("❌ [StorageManager] ") + error);
        setApiKeySave(ApiKeySave::Failed, error);
        return;
    }
    m_credentialsAvailable = true;
    if (queued && m_apiKeyUnsaved) {
        writeApiKey();
        return;
    }
    setApiKeySave(ApiKeySave::Saved);
}

void StorageManager::setApiKeySave(ApiKeySave state, const QString& error)
{
    if (state == m_apiKeySave && error == m_apiKeySaveError)
        return;
    m_apiKeySave = state;
    m_apiKeySaveError = error;
    Q_EMIT apiKeySaveChanged();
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

void StorageManager::setGlobalShortcut(QKeyCombination keys)
{
    m_globalShortcut = keys;
    Q_EMIT changed();
    m_defaults->setValue(QLatin1String(globalShortcutKey), platform::shortcut::portableText(keys));
}
