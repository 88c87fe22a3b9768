// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// glib's headers use the names Qt reserves as keywords: they come first.
#undef signals
#include <libsecret/secret.h>

#include "support/KeyringSession.h"

#include "support/Input.h"
#include "support/Screenshots.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <thread>

namespace testsupport {

namespace {

const char busConfig[] = "<busconfig>\n"
                         "  <type>session</type>\n"
                         "  <listen>unix:dir=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n"
                         "  </policy>\n"
                         "</busconfig>\n";

} // namespace

bool lockDefaultCollection()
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

std::optional<bool> defaultCollectionLocked()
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

QString keyringPassword()
{
    QFile file(qEnvironmentVariable("QUORVEL_KEYRING_PASSWORD_FILE"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool answerUnlockPrompt(bool unlock, int timeoutMs)
{
    const auto prompt = waitForWindow(QStringLiteral("^gcr-prompter$"), timeoutMs);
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

bool ensureUnlocked()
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

bool PrivateBus::start(const QString& dir)
{
    QFile config(dir + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(QString::fromLatin1(busConfig).arg(dir).toUtf8());
    config.close();
    if (!m_daemon.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                         QStringLiteral("--config-file=") + config.fileName()}) ||
        !m_daemon.waitForOutput(QStringLiteral("\n"), 10000))
        return false;
    m_address = QString::fromUtf8(m_daemon.standardOutput()).section(QLatin1Char('\n'), 0, 0);
    return !m_address.isEmpty();
}

} // namespace testsupport
