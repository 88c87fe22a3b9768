// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The session's GNOME Keyring locked and unlocked as its user would: locked by the Secret
// Service's own call, unlocked at the keyring's prompt. For tests linked with libsecret and
// the desktop helpers (quorvel_test(... LINUX)).

#undef signals
#include <libsecret/secret.h>

#include "support/Desktop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QTest>
#include <optional>
#include <thread>

namespace testsupport {

// The default collection, locked with the Secret Service's own Lock call (no prompt).
inline bool lockDefaultCollection()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool locked = false;
    if (!error && collection) {
        GList* one = g_list_append(nullptr, collection);
        secret_service_lock_sync(service, one, nullptr, nullptr, &error);
        g_list_free(one);
        locked = !error;
    }
    g_clear_error(&error);
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
    return locked;
}

// Whether the default collection is locked, read from the service over D-Bus as another
// client would.
inline std::optional<bool> defaultCollectionLocked()
{
    const auto alias =
        run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "org.freedesktop.secrets",
                                      "--object-path", "/org/freedesktop/secrets", "--method",
                                      "org.freedesktop.Secret.Service.ReadAlias", "default"});
    const QString path = QString::fromUtf8(alias.standardOutput).section(QLatin1Char('\''), 1, 1);
    if (!alias.ok() || path.isEmpty())
        return std::nullopt;
    const auto locked =
        run(QStringLiteral("gdbus"),
            {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path", path,
             "--method", "org.freedesktop.DBus.Properties.Get", "org.freedesktop.Secret.Collection",
             "Locked"});
    if (!locked.ok())
        return std::nullopt;
    return locked.standardOutput.contains("true");
}

// The password the session unlocks its keyring with.
inline QString keyringPassword()
{
    QFile file(qEnvironmentVariable("QUORVEL_KEYRING_PASSWORD_FILE"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The keyring's own unlock prompt (gcr-prompter), answered as the user would: the password
// and Return, or Escape to dismiss it. Waits until the prompt has gone.
inline bool answerUnlockPrompt(bool unlock)
{
    const auto prompt = waitForWindow(QStringLiteral("^gcr-prompter$"), 20000);
    if (!prompt || !activateWindow(*prompt))
        return false;
    screenshot(unlock ? QStringLiteral("keyring-unlock-prompt.png")
                      : QStringLiteral("keyring-unlock-prompt-dismissed.png"),
               *prompt);
    const bool typed = unlock ? typeText(keyringPassword()) && key(QStringLiteral("Return"))
                              : key(QStringLiteral("Escape"));
    if (!typed)
        return false;
    const QDeadlineTimer deadline(10000);
    while (windowExists(*prompt) && isMapped(*prompt) && !deadline.hasExpired())
        QTest::qWait(50);
    return !deadline.hasExpired();
}

// Leaves the keyring unlocked whatever a test did: unlocks it through the prompt if needed.
inline bool ensureUnlocked()
{
    if (defaultCollectionLocked() == std::optional<bool>(false))
        return true;
    bool unlocked = false;
    std::thread asker([&unlocked] {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (error) {
            g_error_free(error);
            return;
        }
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
        if (!error && collection) {
            GList* one = g_list_append(nullptr, collection);
            unlocked = secret_service_unlock_sync(service, one, nullptr, nullptr, &error) > 0;
            g_list_free(one);
        }
        g_clear_error(&error);
        if (collection)
            g_object_unref(collection);
        g_object_unref(service);
    });
    const bool answered = answerUnlockPrompt(true);
    asker.join();
    return answered && unlocked;
}

} // namespace testsupport
