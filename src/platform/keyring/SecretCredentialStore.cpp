// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// glib's headers use the names Qt reserves as keywords: they come first.
#undef signals
#include <libsecret/secret.h>

#include "platform/keyring/SecretCredentialStore.h"

#include "platform/MainQueue.h"
#include "util/Log.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

namespace {

using Status = CredentialStore::Status;
using Failure = CredentialStore::Failure;
using Clock = std::chrono::steady_clock;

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

// Holds a GObject reference and drops it at the end of the scope.
template <class T> struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* object) : p(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    explicit operator bool() const { return p != nullptr; }
};

struct ObjectList {
    GList* list = nullptr;
    ObjectList() = default;
    explicit ObjectList(GList* l) : list(l) {}
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;
    ~ObjectList() { g_list_free_full(list, g_object_unref); }
};

// What went wrong, in the terms the user can act on; frees the error. cutOff: the exchange ran
// past its deadline and was cancelled, whatever error that left. libsecret reports a missing
// service as a plain D-Bus error; a prompt the user dismissed ends as a cancelled call, or
// with no error at all.
Failure failureOf(GError* error, bool cutOff = false)
{
    Failure failure = Failure::Refused;
    if (cutOff || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        failure = Failure::NoAnswer;
    else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        failure = Failure::NoService;
    else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
             g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        failure = Failure::Locked;
    if (error)
        g_error_free(error);
    return failure;
}

// A call's answer; failure says why when status is Unavailable.
struct Outcome {
    Status status = Status::Ok;
    Failure failure = Failure::None;
    static Outcome failed(Failure why) { return {Status::Unavailable, why}; }
};

} // namespace

// Runs the store's calls one at a time on its own thread. The exchange now running is
// watched by a second thread: past its deadline it is cancelled, and libsecret then returns
// at once. An unlock prompt is not watched.
class SecretCredentialStore::Worker {
public:
    using Job = std::function<void(Worker&)>;

    explicit Worker(MainQueue& queue) : m_queue(queue)
    {
        m_thread = std::thread([this] { run(); });
        m_watchdog = std::thread([this] { watch(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_jobs.clear();
            if (m_cancellable)
                g_cancellable_cancel(m_cancellable); // also dismisses an open prompt
        }
        m_jobsChanged.notify_all();
        m_deadlineChanged.notify_all();
        m_thread.join();
        m_watchdog.join();
    }

    void post(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_jobsChanged.notify_all();
    }

    // Worker thread: hands an answer to the main thread, unless the store is going away.
    void deliver(std::function<void()> answer)
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping)
            m_queue.async(std::move(answer));
    }

    GCancellable* cancellable() const { return m_cancellable; }

    // One exchange that needs no user: cut off after DeadlineMs.
    template <class F> auto bounded(F&& exchange)
    {
        arm(true);
        auto result = exchange();
        arm(false);
        return result;
    }
    // Inside bounded(): what an error of the exchange means.
    Failure failureOf(GError* error)
    {
        bool cutOff = false;
        {
            std::lock_guard lock(m_mutex);
            cutOff = m_cutOff;
        }
        return platform::failureOf(error, cutOff);
    }

    // Unlocks the given items or collections; the keyring asks the user, and the wait is as
    // long as the user takes. None when it was unlocked.
    Failure unlock(SecretService* service, GList* objects)
    {
        util::logLine(QStringLiteral(
            "🔐 [SecretCredentialStore] The keyring is locked: waiting for it to be unlocked"));
        GList* unlocked = nullptr;
        GError* error = nullptr;
        const gint count =
            secret_service_unlock_sync(service, objects, m_cancellable, &unlocked, &error);
        g_list_free_full(unlocked, g_object_unref);
        if (error || count <= 0) {
            util::logLine(QStringLiteral("❌ [SecretCredentialStore] The keyring was not unlocked"));
            // Dismissed, or a prompt that could not be shown: either way it stays locked.
            const Failure failure = platform::failureOf(error);
            return failure == Failure::NoService ? failure : Failure::Locked;
        }
        util::logLine(QStringLiteral("✅ [SecretCredentialStore] The keyring was unlocked"));
        return Failure::None;
    }

    // The Secret Service; null when none answers in time, with the reason in *why.
    SecretService* connect(Failure* why)
    {
        return bounded([this, why]() -> SecretService* {
            GError* error = nullptr;
            SecretService* service =
                secret_service_get_sync(SECRET_SERVICE_NONE, m_cancellable, &error);
            if (error) {
                if (service)
                    g_object_unref(service);
                // Not even a proxy: the session bus itself could not be reached.
                const Failure failure = failureOf(error);
                *why = failure == Failure::NoAnswer ? failure : Failure::NoService;
                return nullptr;
            }
            return service;
        });
    }

    // unlock() for one item or collection.
    Failure unlockOne(SecretService* service, gpointer object)
    {
        GList* one = g_list_append(nullptr, object);
        const Failure failure = unlock(service, one);
        g_list_free(one);
        return failure;
    }

    // Runs use on the Secret Service and the token's items in it, once there are any; else
    // NotFound, or why the keyring could not be asked.
    Outcome withItems(const QByteArray& account,
                      const std::function<Outcome(SecretService*, GList*)>& use)
    {
        Failure why = Failure::None;
        Ref<SecretService> service(connect(&why));
        if (!service)
            return Outcome::failed(why);
        ObjectList items;
        if (const Failure f = find(service.p, account, &items); f != Failure::None)
            return Outcome::failed(f);
        if (!items.list)
            return {Status::NotFound};
        return use(service.p, items.list);
    }

    // The token's items (any number, locked or not); None unless the keyring failed.
    Failure find(SecretService* service, const QByteArray& account, ObjectList* out)
    {
        return bounded([&] {
            GHashTable* attributes =
                secret_attributes_build(tokenSchema(), "account", account.constData(), nullptr);
            GError* error = nullptr;
            GList* items = secret_service_search_sync(service, tokenSchema(), attributes,
                                                      SECRET_SEARCH_ALL, m_cancellable, &error);
            g_hash_table_unref(attributes);
            if (error) {
                g_list_free_full(items, g_object_unref);
                return failureOf(error);
            }
            out->list = items;
            return Failure::None;
        });
    }

private:
    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_cancellable = g_cancellable_new();
            }
            job(*this);
            std::lock_guard lock(m_mutex);
            g_object_unref(m_cancellable);
            m_cancellable = nullptr;
            m_deadline.reset();
        }
    }

    void arm(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            if (on) {
                m_deadline = Clock::now() + std::chrono::milliseconds(DeadlineMs);
                m_cutOff = false;
            } else {
                m_deadline.reset();
            }
        }
        m_deadlineChanged.notify_all();
    }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (!m_deadline) {
                m_deadlineChanged.wait(lock);
                continue;
            }
            const Clock::time_point deadline = *m_deadline;
            m_deadlineChanged.wait_until(lock, deadline);
            if (m_deadline == deadline && Clock::now() >= deadline) {
                m_cutOff = true;
                if (m_cancellable)
                    g_cancellable_cancel(m_cancellable);
                m_deadline.reset();
            }
        }
    }

    MainQueue& m_queue;
    std::mutex m_mutex;
    std::condition_variable m_jobsChanged;
    std::condition_variable m_deadlineChanged;
    std::deque<Job> m_jobs;                      // guarded
    bool m_stopping = false;                     // guarded
    GCancellable* m_cancellable = nullptr;       // of the job running; guarded
    std::optional<Clock::time_point> m_deadline; // of the exchange running; guarded
    bool m_cutOff = false;                       // the deadline ended that exchange; guarded
    std::thread m_thread;
    std::thread m_watchdog;
};

SecretCredentialStore::SecretCredentialStore(MainQueue& mainQueue)
    : m_worker(std::make_unique<Worker>(mainQueue))
{}

SecretCredentialStore::~SecretCredentialStore() = default;

void SecretCredentialStore::read(const QString& account, ReadCallback done)
{
    m_worker->post([account = account.toUtf8(), done = std::move(done)](Worker& w) {
        std::string secret;
        const Outcome outcome = w.withItems(account, [&](SecretService* service, GList* items) {
            // An unlocked copy if there is one; else the first, unlocked by the user.
            auto* item = static_cast<SecretItem*>(items->data);
            for (GList* i = items; i; i = i->next) {
                if (!secret_item_get_locked(static_cast<SecretItem*>(i->data))) {
                    item = static_cast<SecretItem*>(i->data);
                    break;
                }
            }
            if (secret_item_get_locked(item)) {
                if (const Failure f = w.unlockOne(service, item); f != Failure::None)
                    return Outcome::failed(f);
            }
            return w.bounded([&]() -> Outcome {
                GError* error = nullptr;
                secret_item_load_secret_sync(item, w.cancellable(), &error);
                if (error)
                    return Outcome::failed(w.failureOf(error));
                SecretValue* value = secret_item_get_secret(item);
                if (!value)
                    return Outcome::failed(Failure::Refused);
                const gchar* text = secret_value_get_text(value);
                if (text)
                    secret.assign(text);
                secret_value_unref(value);
                return text ? Outcome{} : Outcome::failed(Failure::Refused);
            });
        });
        ReadResult result;
        result.status = outcome.status;
        result.failure = outcome.failure;
        if (outcome.status == Status::Ok)
            result.value = QString::fromUtf8(secret.data(), qsizetype(secret.size()));
        wipe(secret);
        w.deliver([done, result] { done(result); });
    });
}

void SecretCredentialStore::write(const QString& account, const QString& secret,
                                  StatusCallback done)
{
    auto secretUtf8 = std::make_shared<QByteArray>(secret.toUtf8());
    m_worker->post([account = account.toUtf8(), secretUtf8, done = std::move(done)](Worker& w) {
        const Outcome outcome = [&]() -> Outcome {
            Failure why = Failure::None;
            Ref<SecretService> service(w.connect(&why));
            if (!service)
                return Outcome::failed(why);
            std::optional<Ref<SecretCollection>> collection;
            const Failure lookup = w.bounded([&] {
                GError* error = nullptr;
                SecretCollection* c = secret_collection_for_alias_sync(
                    service.p, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, w.cancellable(),
                    &error);
                if (error) {
                    if (c)
                        g_object_unref(c);
                    return w.failureOf(error);
                }
                collection.emplace(c);
                return Failure::None;
            });
            if (lookup != Failure::None)
                return Outcome::failed(lookup);
            // A locked default keyring is unlocked by the user first. Without one, storing
            // creates it, and the keyring asks the user for its password: that store is not
            // cut off.
            const bool hasCollection = bool(*collection);
            if (hasCollection && secret_collection_get_locked(collection->p)) {
                if (const Failure f = w.unlockOne(service.p, collection->p); f != Failure::None)
                    return Outcome::failed(f);
            }
            auto store = [&]() -> Outcome {
                GError* error = nullptr;
                const gboolean stored = secret_password_store_sync(
                    tokenSchema(), SECRET_COLLECTION_DEFAULT, ItemLabel, secretUtf8->constData(),
                    w.cancellable(), &error, "account", account.constData(), nullptr);
                if (error)
                    return Outcome::failed(w.failureOf(error));
                return stored ? Outcome{} : Outcome::failed(Failure::Refused);
            };
            return hasCollection ? w.bounded(store) : store();
        }();
        wipe(*secretUtf8);
        w.deliver([done, outcome] { done(outcome.status, outcome.failure); });
    });
}

void SecretCredentialStore::remove(const QString& account, StatusCallback done)
{
    m_worker->post([account = account.toUtf8(), done = std::move(done)](Worker& w) {
        const Outcome outcome = w.withItems(account, [&](SecretService* service, GList* items) {
            GList* locked = nullptr;
            for (GList* i = items; i; i = i->next)
                if (secret_item_get_locked(static_cast<SecretItem*>(i->data)))
                    locked = g_list_append(locked, i->data);
            const Failure unlocked = locked ? w.unlock(service, locked) : Failure::None;
            g_list_free(locked);
            if (unlocked != Failure::None)
                return Outcome::failed(unlocked);
            for (GList* i = items; i; i = i->next) {
                const Failure deleted = w.bounded([&] {
                    GError* error = nullptr;
                    secret_item_delete_sync(static_cast<SecretItem*>(i->data), w.cancellable(),
                                            &error);
                    return error ? w.failureOf(error) : Failure::None;
                });
                if (deleted != Failure::None)
                    return Outcome::failed(deleted);
            }
            return Outcome{};
        });
        w.deliver([done, outcome] { done(outcome.status, outcome.failure); });
    });
}

} // namespace platform
