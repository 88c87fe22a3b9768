// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// glib's headers use the names Qt reserves as keywords: they come first.
#undef signals
#include <libsecret/secret.h>

#include "platform/linux/SecretCredentialStore.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

using Status = CredentialStore::Status;

const SecretSchema* tokenSchema()
{
    static const SecretSchema schema = {
        "app.quorvel.Quorvel.Token",
        SECRET_SCHEMA_NONE,
        {
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        // reserved fields
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

constexpr const char* ItemLabel = "Quorvel API token";

void wipe(std::string& s)
{
    if (!s.empty())
        explicit_bzero(s.data(), s.size());
    s.clear();
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// One Secret Service call on a thread of its own. The caller waits for it up to the
// deadline; after that it cancels the call and walks away, and the thread finishes on its
// own (a cancelled D-Bus call returns at once). Everything the thread touches lives here,
// shared, so walking away is safe.
struct Call {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Status status = Status::Unavailable;
    std::string value; // the secret read, UTF-8
    GCancellable* cancellable = g_cancellable_new();

    ~Call()
    {
        wipe(value);
        g_object_unref(cancellable);
    }
};

// body runs on the worker thread and returns the status; it may fill call.value.
Status runBounded(std::function<Status(Call&)> body, std::string* valueOut = nullptr)
{
    auto call = std::make_shared<Call>();
    std::thread worker([call, body = std::move(body)] {
        const Status status = body(*call);
        std::lock_guard lock(call->mutex);
        call->status = status;
        call->done = true;
        call->finished.notify_all();
    });
    worker.detach();

    std::unique_lock lock(call->mutex);
    const bool inTime =
        call->finished.wait_for(lock, std::chrono::milliseconds(SecretCredentialStore::DeadlineMs),
                                [&] { return call->done; });
    if (!inTime) {
        g_cancellable_cancel(call->cancellable);
        return Status::Unavailable;
    }
    if (valueOut)
        std::swap(*valueOut, call->value);
    return call->status;
}

// Any error means the keyring could not be used: no daemon, no default collection, a
// dismissed unlock prompt, a cancelled call. libsecret reports a missing service as a
// generic D-Bus error, so there is nothing finer to tell apart.
Status statusOf(GError* error)
{
    g_error_free(error);
    return Status::Unavailable;
}

} // namespace

CredentialStore::ReadResult SecretCredentialStore::read(const QString& account)
{
    const QByteArray accountUtf8 = account.toUtf8();
    std::string secret;
    const Status status = runBounded(
        [accountUtf8](Call& call) {
            GError* error = nullptr;
            gchar* found = secret_password_lookup_sync(tokenSchema(), call.cancellable, &error,
                                                       "account", accountUtf8.constData(), nullptr);
            if (error) {
                secret_password_free(found);
                return statusOf(error);
            }
            if (!found)
                return Status::NotFound;
            call.value.assign(found);
            secret_password_free(found); // wipes its copy
            return Status::Ok;
        },
        &secret);

    ReadResult result;
    result.status = status;
    if (status == Status::Ok)
        result.value = QString::fromUtf8(secret.data(), qsizetype(secret.size()));
    wipe(secret);
    return result;
}

CredentialStore::Status SecretCredentialStore::write(const QString& account, const QString& secret)
{
    const QByteArray accountUtf8 = account.toUtf8();
    auto secretUtf8 = std::make_shared<QByteArray>(secret.toUtf8());
    const Status status = runBounded([accountUtf8, secretUtf8](Call& call) {
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            tokenSchema(), SECRET_COLLECTION_DEFAULT, ItemLabel, secretUtf8->constData(),
            call.cancellable, &error, "account", accountUtf8.constData(), nullptr);
        wipe(*secretUtf8);
        if (error)
            return statusOf(error);
        return stored ? Status::Ok : Status::Unavailable;
    });
    return status;
}

CredentialStore::Status SecretCredentialStore::remove(const QString& account)
{
    const QByteArray accountUtf8 = account.toUtf8();
    return runBounded([accountUtf8](Call& call) {
        GError* error = nullptr;
        const gboolean removed = secret_password_clear_sync(
            tokenSchema(), call.cancellable, &error, "account", accountUtf8.constData(), nullptr);
        if (error)
            return statusOf(error);
        return removed ? Status::Ok : Status::NotFound;
    });
}

} // namespace platform
