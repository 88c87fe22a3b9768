// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The keyring store against the session's GNOME Keyring, and against buses where no Secret
// Service answers. Tokens are random and never printed: compared with QVERIFY only.

#undef signals
#include <libsecret/secret.h>

#include "platform/Platform.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/keyring/SecretCredentialStore.h"
#include "rewrite/HumanizeService.h"
#include "store/StorageManager.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/KeyringSession.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <signal.h>

using platform::CredentialStore;
using platform::SecretCredentialStore;
using testsupport::answerUnlockPrompt;
using testsupport::BlockingKeyring;
using testsupport::defaultCollectionLocked;
using testsupport::ensureUnlocked;
using testsupport::keyringPassword;
using testsupport::lockDefaultCollection;
using Status = CredentialStore::Status;
using Failure = CredentialStore::Failure;

Q_DECLARE_METATYPE(platform::CredentialStore::Status)

namespace platform {
// Status values in failure messages (the token itself never appears in one).
char* toString(const CredentialStore::Status& status)
{
    switch (status) {
    case CredentialStore::Status::Ok:
        return qstrdup("Ok");
    case CredentialStore::Status::NotFound:
        return qstrdup("NotFound");
    case CredentialStore::Status::Unavailable:
        return qstrdup("Unavailable");
    }
    return qstrdup("?");
}
} // namespace platform

namespace {

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

QString randomAccount()
{
    return QStringLiteral("test-") + randomHex(8);
}

const char* statusName(Status s)
{
    switch (s) {
    case Status::Ok:
        return "Ok";
    case Status::NotFound:
        return "NotFound";
    case Status::Unavailable:
        return "Unavailable";
    }
    return "?";
}

const char* failureName(Failure f)
{
    switch (f) {
    case Failure::None:
        return "None";
    case Failure::NoService:
        return "NoService";
    case Failure::NoAnswer:
        return "NoAnswer";
    case Failure::Locked:
        return "Locked";
    case Failure::Refused:
        return "Refused";
    }
    return "?";
}

// Child mode: one read, write and remove through a fresh store, on whatever session bus the
// environment names; prints their statuses and why each failed.
int runStoreChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    platform::QtMainQueue queue;
    SecretCredentialStore store(queue);
    const QString account = randomAccount();
    QStringList answers;
    auto note = [&answers](const char* call, Status status, Failure failure) {
        answers << QStringLiteral("%1=%2/%3")
                       .arg(QLatin1String(call), QLatin1String(statusName(status)),
                            QLatin1String(failureName(failure)));
    };
    store.read(account,
               [&](const CredentialStore::ReadResult& r) { note("read", r.status, r.failure); });
    store.write(account, randomHex(16), [&](Status s, Failure f) { note("write", s, f); });
    store.remove(account, [&](Status s, Failure f) { note("remove", s, f); });
    const QDeadlineTimer deadline(4 * SecretCredentialStore::DeadlineMs + 5000);
    while (answers.size() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("%s\n", qPrintable(answers.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return 0;
}

// Child mode: owns org.freedesktop.secrets on the session bus and then stops itself, so
// every call to the name waits for an answer that never comes.
int runSilentServiceChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.freedesktop.secrets")))
        return 1;
    std::printf("owned\n");
    std::fflush(stdout);
    std::raise(SIGSTOP);
    return 0;
}

// A child process of the test, stopped by its pid when the test is done with it.
class Child {
public:
    ~Child() { stop(); }
    bool start(const QString& program, const QStringList& args, const QString& busAddress = {})
    {
        if (!busAddress.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
            m_process.setProcessEnvironment(env);
        }
        m_process.start(program, args);
        return m_process.waitForStarted(10000);
    }
    // Waits until a whole line has been written to stdout.
    QString readLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    bool waitForFinished(int timeoutMs) { return m_process.waitForFinished(timeoutMs); }
    QString output() { return QString::fromUtf8(m_process.readAllStandardOutput()).trimmed(); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const auto pid = pid_t(m_process.processId());
        ::kill(pid, SIGCONT); // a stopped child takes no SIGTERM
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
};

} // namespace

namespace platform {
char* toString(const CredentialStore::Failure& failure)
{
    return qstrdup(failureName(failure));
}
} // namespace platform

class TestSecretStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void accountsAreSeparate();
    void itemIsFoundByOtherKeyringClients();
    void unavailableWithinDeadline_data();
    void unavailableWithinDeadline();
    void lockedKeyringWaitsForTheUser_data();
    void lockedKeyringWaitsForTheUser();
    void rewriteWaitsForTheUnlockedToken();
};

void TestSecretStore::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
}

// A test that stopped half way must not leave the keyring locked for the ones after it.
void TestSecretStore::cleanup()
{
    if (defaultCollectionLocked() != std::optional<bool>(false))
        QVERIFY2(ensureUnlocked(), "the keyring stays locked after the test");
}

void TestSecretStore::roundTrip_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("ascii token") << (QStringLiteral("sk-") + randomHex(24))
                                 << (QStringLiteral("sk-") + randomHex(24));
    QTest::newRow("non-ascii token")
        << (QStringLiteral("clé-日本-👍-") + randomHex(16))
        << (QStringLiteral("naïve-") + randomHex(16) + QStringLiteral("-ß"));
}

void TestSecretStore::roundTrip()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString account = randomAccount();

    QCOMPARE(BlockingKeyring().read(account).status, Status::NotFound);
    QCOMPARE(BlockingKeyring().write(account, first), Status::Ok);
    {
        // A new store object has nothing in memory: what it reads comes from the keyring.
        const auto read = BlockingKeyring().read(account);
        QCOMPARE(read.status, Status::Ok);
        QVERIFY2(read.value == first, "the token read back differs from the one written");
    }
    QCOMPARE(BlockingKeyring().write(account, second), Status::Ok);
    {
        const auto read = BlockingKeyring().read(account);
        QCOMPARE(read.status, Status::Ok);
        QVERIFY2(read.value == second, "an overwrite did not replace the token");
    }
    QCOMPARE(BlockingKeyring().remove(account), Status::Ok);
    const auto gone = BlockingKeyring().read(account);
    QCOMPARE(gone.status, Status::NotFound);
    QVERIFY(gone.value.isEmpty());
    QCOMPARE(BlockingKeyring().remove(account), Status::NotFound);
}

void TestSecretStore::accountsAreSeparate()
{
    BlockingKeyring store;
    const QString a = randomAccount();
    const QString b = randomAccount();
    const QString tokenA = randomHex(16);
    const QString tokenB = randomHex(16);
    QCOMPARE(store.write(a, tokenA), Status::Ok);
    QCOMPARE(store.write(b, tokenB), Status::Ok);
    QVERIFY(store.read(a).value == tokenA);
    QVERIFY(store.read(b).value == tokenB);
    QCOMPARE(store.remove(a), Status::Ok);
    QCOMPARE(store.read(a).status, Status::NotFound);
    const auto kept = store.read(b);
    QCOMPARE(kept.status, Status::Ok);
    QVERIFY2(kept.value == tokenB, "removing one account touched another");
    QCOMPARE(store.remove(b), Status::Ok);
}

// Other tools (seahorse, secret-tool) find the token by its schema and account, under its
// label, in the default collection, as text.
void TestSecretStore::itemIsFoundByOtherKeyringClients()
{
    const QString account = randomAccount();
    const QString token = randomHex(16);
    QCOMPARE(BlockingKeyring().write(account, token), Status::Ok);

    GError* error = nullptr;
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray accountUtf8 = account.toUtf8();
    g_hash_table_insert(attributes, const_cast<char*>("xdg:schema"),
                        const_cast<char*>("app.quorvel.Quorvel.Token"));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(accountUtf8.constData()));
    GList* items = secret_service_search_sync(
        nullptr, nullptr, attributes,
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
    g_hash_table_unref(attributes);
    QVERIFY2(!error, error ? error->message : "");
    QCOMPARE(g_list_length(items), 1u);
    auto* item = static_cast<SecretItem*>(items->data);
    gchar* label = secret_item_get_label(item);
    const QString labelText = QString::fromUtf8(label);
    g_free(label);
    SecretValue* value = secret_item_get_secret(item);
    const QString contentType =
        value ? QString::fromUtf8(secret_value_get_content_type(value)) : QString();
    const bool sameText = value && QString::fromUtf8(secret_value_get_text(value)) == token;
    if (value)
        secret_value_unref(value);

    GError* aliasError = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &aliasError);
    g_clear_error(&aliasError);
    SecretCollection* defaultCollection =
        service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_NONE, nullptr, &aliasError)
                : nullptr;
    g_clear_error(&aliasError);
    if (service)
        g_object_unref(service);
    const QString itemPath = QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
    const QString collectionPath =
        defaultCollection
            ? QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(defaultCollection)))
            : QString();
    if (defaultCollection)
        g_object_unref(defaultCollection);
    g_list_free_full(items, g_object_unref);
    QCOMPARE(BlockingKeyring().remove(account), Status::Ok);

    QCOMPARE(labelText, QStringLiteral("Quorvel API token"));
    QCOMPARE(contentType, QStringLiteral("text/plain"));
    QVERIFY2(sameText, "the stored secret is not the token as UTF-8 text");
    QVERIFY(!collectionPath.isEmpty());
    QVERIFY2(itemPath.startsWith(collectionPath + QLatin1Char('/')), qPrintable(itemPath));
}

void TestSecretStore::unavailableWithinDeadline_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("why");
    QTest::newRow("no session bus") << "dead"
                                    << "NoService";
    QTest::newRow("bus without a Secret Service") << "empty"
                                                  << "NoService";
    QTest::newRow("Secret Service that never answers") << "silent"
                                                       << "NoAnswer";
}

void TestSecretStore::unavailableWithinDeadline()
{
    QFETCH(QString, setup);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString address = QStringLiteral("unix:path=") + dir.path() + QStringLiteral("/no-such-socket");
    testsupport::PrivateBus bus;
    Child silent;
    if (setup != QLatin1String("dead")) {
        QVERIFY(bus.start(dir.path()));
        address = bus.address();
    }
    if (setup == QLatin1String("silent")) {
        QVERIFY(silent.start(QCoreApplication::applicationFilePath(),
                             {QStringLiteral("--silent-secret-service")}, address));
        QCOMPARE(silent.readLine(10000), QStringLiteral("owned"));
    }

    Child child;
    QVERIFY(child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--store-calls")},
                        address));
    // Three calls of at most the deadline each, and start-up: a hang would blow well past it.
    const int bound = 3 * SecretCredentialStore::DeadlineMs + 5000;
    QVERIFY2(child.waitForFinished(bound), "a store call did not return within its deadline");
    QCOMPARE(child.output(), QStringLiteral("read=Unavailable/%1 write=Unavailable/%1 "
                                            "remove=Unavailable/%1")
                                 .arg(why));
}

// A locked keyring asks the user to unlock it. The call waits past the deadline of an
// exchange without a user, for as long as the user takes, and answers once the user has:
// with the keyring's contents when unlocked, Unavailable when the prompt was dismissed.
void TestSecretStore::lockedKeyringWaitsForTheUser_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<Status>("expected");
    QTest::newRow("read, unlocked after a few seconds") << "read" << true << Status::Ok;
    QTest::newRow("write, unlocked after a few seconds") << "write" << true << Status::Ok;
    QTest::newRow("remove, unlocked after a few seconds") << "remove" << true << Status::Ok;
    QTest::newRow("read, the user dismisses the prompt") << "read" << false << Status::Unavailable;
    QTest::newRow("write, the user dismisses the prompt")
        << "write" << false << Status::Unavailable;
}

void TestSecretStore::lockedKeyringWaitsForTheUser()
{
    QFETCH(QString, call);
    QFETCH(bool, unlock);
    QFETCH(Status, expected);
    QVERIFY2(!keyringPassword().isEmpty(), "the session keeps no keyring password for tests");
    BlockingKeyring keyring;
    const QString account = randomAccount();
    const QString token = randomHex(16);
    const QString newToken = randomHex(16);
    QCOMPARE(keyring.write(account, token), Status::Ok);
    QVERIFY(lockDefaultCollection());
    QCOMPARE(defaultCollectionLocked(), std::optional<bool>(true));

    std::optional<CredentialStore::ReadResult> answer;
    auto done = [&answer](Status s, Failure f) { answer = CredentialStore::ReadResult{s, {}, f}; };
    if (call == QLatin1String("read"))
        keyring.store().read(account,
                             [&answer](const CredentialStore::ReadResult& r) { answer = r; });
    else if (call == QLatin1String("write"))
        keyring.store().write(account, newToken, done);
    else
        keyring.store().remove(account, done);

    // The user takes longer than any exchange without a user may: the call still waits.
    // (The pause is the point of the test, not a wait for something.)
    QVERIFY(testsupport::waitForWindow(QStringLiteral("^gcr-prompter$"), 20000));
    QTest::qWait(SecretCredentialStore::DeadlineMs + 1000);
    QVERIFY2(!answer, "the call gave up while the unlock prompt was open");
    QVERIFY(answerUnlockPrompt(unlock));
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QCOMPARE(answer->status, expected);
    // A dismissed prompt reads as the keyring staying locked, which is what the user is told.
    QCOMPARE(answer->failure, unlock ? Failure::None : Failure::Locked);

    const bool wasUnlocked = defaultCollectionLocked() == std::optional<bool>(false);
    QCOMPARE(wasUnlocked, unlock);
    QVERIFY(ensureUnlocked());
    const auto after = keyring.read(account);
    if (call == QLatin1String("read")) {
        QVERIFY2(!unlock || answer->value == token, "the unlocked read gave another token");
        QVERIFY(after.value == token);
    } else if (call == QLatin1String("write")) {
        QVERIFY2(unlock ? after.value == newToken : after.value == token,
                 unlock ? "the write did not reach the keyring" : "a refused write changed it");
    } else {
        QCOMPARE(after.status, Status::NotFound);
    }
    keyring.remove(account);
}

// The token behind a locked keyring, end to end: the store loads nothing while the prompt is
// open, a rewrite asked for meanwhile waits rather than going out without the token, and
// both carry on once the user has unlocked the keyring.
void TestSecretStore::rewriteWaitsForTheUnlockedToken()
{
    QVERIFY2(!keyringPassword().isEmpty(), "the session keeps no keyring password for tests");
    BlockingKeyring keyring;
    const QString account = QLatin1String(StorageManager::credentialAccount);
    const QString token = QStringLiteral("sk-") + randomHex(16);
    QCOMPARE(keyring.write(account, token), Status::Ok);
    QVERIFY(lockDefaultCollection());

    platform::QtMainQueue queue;
    const platform::Platform before = platform::current();
    platform::Platform p = before;
    p.mainQueue = &queue;
    platform::install(p);
    const auto restore = qScopeGuard([before] { platform::install(before); });
    testsupport::RewriteServer server;
    QVERIFY(server.listen());
    server.setScript(testsupport::RewriteServer::tokenStream({"Un", "locked"}));
    platform::CurlHttpTransport http;
    QTemporaryDir dir;
    StorageManager store(
        std::make_unique<QSettings>(dir.filePath(QStringLiteral("q.conf")), QSettings::IniFormat),
        &keyring.store(), server.baseUrl() + QStringLiteral("/v1"));
    QVERIFY(!store.isApiKeyLoaded());
    HumanizeService service(store, http);
    QStringList events;
    service.humanize(
        QStringLiteral("text"), QStringLiteral("natural"),
        [&events](const QString& t) { events << t; }, [&events] { events << "complete"; },
        [&events](const QString& m) { events << "error:" + m; });

    QVERIFY(testsupport::waitForWindow(QStringLiteral("^gcr-prompter$"), 20000));
    QTest::qWait(SecretCredentialStore::DeadlineMs + 1000); // the user's pause
    QVERIFY(!store.isApiKeyLoaded());
    QVERIFY(store.apiKey().isEmpty());
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(answerUnlockPrompt(true));

    QTRY_VERIFY_WITH_TIMEOUT(store.isApiKeyLoaded(), 20000);
    QVERIFY2(store.apiKey() == token, "the store holds another token after the unlock");
    QVERIFY(store.isCredentialStoreAvailable());
    QTRY_COMPARE_WITH_TIMEOUT(events, (QStringList{"Un", "locked", "complete"}), 20000);
    QCOMPARE(server.requestCount(), 1);
    QVERIFY2(server.requests().constFirst().header("Authorization") == ("Bearer " + token).toUtf8(),
             "the rewrite went out without the unlocked token");
    keyring.remove(account);
}

int main(int argc, char** argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--store-calls") == 0)
        return runStoreChild(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "--silent-secret-service") == 0)
        return runSilentServiceChild(argc, argv);
    QGuiApplication app(argc, argv);
    TestSecretStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_secret_store.moc"
