// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CredentialStore.h"
#include "store/Tones.h"

#include <QDateTime>
#include <QKeyCombination>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QSettings;

// The one store of what outlives a run: the writing samples, the tones, the API token (in
// the desktop's keyring), the update preferences. Loaded once, written through on every
// assignment. Main thread only.
class StorageManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList examples READ examples WRITE setExamples NOTIFY changed)
    Q_PROPERTY(QString apiBase READ apiBase NOTIFY changed)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY changed)
    Q_PROPERTY(QDateTime lastVersionCheck READ lastVersionCheckOrNull WRITE
                   setLastVersionCheckOrNull NOTIFY changed)
    Q_PROPERTY(
        bool updateCheckEnabled READ updateCheckEnabled WRITE setUpdateCheckEnabled NOTIFY changed)

public:
    // Whether the keyring holds the token the store holds.
    enum class ApiKeySave {
        Saved,  // it does (or nothing was assigned yet)
        Saving, // a write to the keyring is on its way, possibly waiting for an unlock
        Failed, // the last write failed: the token lives in memory only (see apiKeySaveError)
    };

    static constexpr const char* examplesKey = "humanize_examples";
    // A list of entries, in the user's order: "tone" names a built-in tone, "name" and
    // "instruction" make one of the user's own; "visible" is false for one left out of the
    // popup. A file without it holds the five built-in tones, shown.
    static constexpr const char* tonesKey = "humanize_tones";
    static constexpr const char* lastVersionCheckKey = "last_version_check";
    static constexpr const char* updateCheckEnabledKey = "update_check_enabled";
    static constexpr const char* globalShortcutKey = "global_shortcut";
    static constexpr const char* legacyApiKeyKey = "api_key";
    static constexpr const char* credentialAccount = "api-token";

    // The instance of the running program: created on first use from the per-user settings
    // file and the platform's credential store.
    static StorageManager& shared();

    // For tests and the shared instance: loads from these settings and this credential store.
    // apiBase is the build's base address unless a test gives its own (a loopback server).
    StorageManager(std::unique_ptr<QSettings> settings, platform::CredentialStore* credentials,
                   const QString& apiBase = QString(), QObject* parent = nullptr);
    ~StorageManager() override;

    // Where the shared instance keeps its settings: $XDG_CONFIG_HOME/quorvel/quorvel.conf.
    static QString settingsPath();

    QStringList examples() const { return m_examples; }
    void setExamples(const QStringList& examples);
    // Every tone in the user's order, as tones::normalized() holds them.
    QList<Tone> tones() const { return m_tones; }
    // Normalises the list (see tones::normalized()), holds it and writes it whole.
    void setTones(const QList<Tone>& tones);
    QString apiBase() const { return m_apiBase; }
    QString apiKey() const { return m_apiKey; }
    // Holds the token and writes it to the keyring.
    void setApiKey(const QString& apiKey);
    // Holds the token at once (readers see it, observers are told) and leaves the keyring
    // write to the next saveApiKey(): an edit still under way is not written at every key.
    void editApiKey(const QString& apiKey);
    // Writes the token held now, unless the keyring already holds it or is being given it.
    // One write at a time: a token that changes meanwhile is written once that one answered,
    // only in its latest form, and not after a failure (one unlock prompt per attempt).
    void saveApiKey();
    // As saveApiKey(), also when the last write of this token failed.
    void retryApiKeySave();
    ApiKeySave apiKeySave() const { return m_apiKeySave; }
    // While Failed: one line for the user, "Quorvel could not store the token in the
    // keyring: " and why (or the same about removing it). Empty otherwise.
    QString apiKeySaveError() const { return m_apiKeySaveError; }
    std::optional<QDateTime> lastVersionCheck() const { return m_lastVersionCheck; }
    void setLastVersionCheck(const std::optional<QDateTime>& when);
    bool updateCheckEnabled() const { return m_updateCheckEnabled; }
    void setUpdateCheckEnabled(bool enabled);
    // The keys of the global shortcut; Ctrl+Alt+H where the file names none (or none that
    // can be used), which is then not written.
    QKeyCombination globalShortcut() const { return m_globalShortcut; }
    void setGlobalShortcut(QKeyCombination keys);

    // False when the keyring could not be reached this run: the token then lives in memory only.
    bool isCredentialStoreAvailable() const { return m_credentialsAvailable; }

    // The keyring answers on its own time: a locked one first asks the user to unlock it.
    // Until it has answered (or was assigned a token meanwhile) apiKey() is empty without
    // meaning "no token".
    bool isApiKeyLoaded() const { return m_apiKeyLoaded; }
    // Runs fn on the main thread once the token is known: at once if it is, else when the
    // keyring answers, unless context is gone by then.
    void whenApiKeyLoaded(QObject* context, std::function<void()> fn);

Q_SIGNALS:
    // One event for the store as a whole; observers re-read what they show.
    void changed();
    // The keyring's answer to the first read is in (see isApiKeyLoaded()).
    void apiKeyLoaded();
    // apiKeySave() or apiKeySaveError() changed; after a failure, also where no window shows it.
    void apiKeySaveChanged();

private:
    QDateTime lastVersionCheckOrNull() const { return m_lastVersionCheck.value_or(QDateTime()); }
    void setLastVersionCheckOrNull(const QDateTime& when);
    void loadTones();
    void loadApiKey();
    void apiKeyRead(const platform::CredentialStore::ReadResult& stored, bool hasLegacy,
                    const QString& legacy);
    void finishLoadingApiKey(bool announce = true);
    void reportCredentialStoreDown();
    void assignApiKey(const QString& apiKey);
    void writeApiKey();
    void apiKeyWritten(const QString& written, platform::CredentialStore::Status status,
                       platform::CredentialStore::Failure failure);
    void setApiKeySave(ApiKeySave state, const QString& error = QString());

    std::unique_ptr<QSettings> m_defaults;
    platform::CredentialStore* m_credentials;
    QStringList m_examples;
    QList<Tone> m_tones;
    QString m_apiBase;
    QString m_apiKey;
    std::optional<QDateTime> m_lastVersionCheck;
    bool m_updateCheckEnabled = false;
    QKeyCombination m_globalShortcut;
    bool m_credentialsAvailable = true;
    bool m_apiKeyLoaded = false;
    bool m_apiKeyAssigned = false;   // setApiKey() ran: its value wins over a later read
    bool m_apiKeyUnsaved = false;    // assigned since the last write was started
    bool m_apiKeyWriting = false;    // a write is on its way
    bool m_apiKeySaveQueued = false; // saveApiKey() asked for while it was
    ApiKeySave m_apiKeySave = ApiKeySave::Saved;
    QString m_apiKeySaveError;
    bool m_constructed = false;
};
