// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "platform/fake/Fakes.h"
#include "store/StorageManager.h"
#include "support/FakePlatform.h"
#include "support/ToneChoices.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using platform::FakeCredentialStore;

Q_DECLARE_METATYPE(platform::CredentialStore::Failure)

namespace {

const QStringList fiveShown{"natural", "casual", "professional", "punchy", "warm"};

} // namespace

class TestStorageManager : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    // The settings file as another process would find it on disk.
    void writeFile(const QByteArray& contents)
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contents);
    }
    std::unique_ptr<StorageManager> load(FakeCredentialStore* credentials)
    {
        return std::make_unique<StorageManager>(
            std::make_unique<QSettings>(m_path, QSettings::IniFormat), credentials);
    }
    QVariant onDisk(const char* key)
    {
        QSettings fresh(m_path, QSettings::IniFormat);
        return fresh.value(QLatin1String(key));
    }
    bool onDiskContains(const char* key)
    {
        QSettings fresh(m_path, QSettings::IniFormat);
        return fresh.contains(QLatin1String(key));
    }

private Q_SLOTS:
    void init()
    {
        // A new file per case: QSettings caches files by name and modification time.
        static int n = 0;
        m_path = m_dir.filePath(QStringLiteral("quorvel-%1.conf").arg(++n));
    }

    void loadsStoredValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("examples");
        QTest::addColumn<bool>("hasLastCheck");
        QTest::addColumn<bool>("updateCheckEnabled");
        QTest::addColumn<QByteArray>("updateKeyAfter");

        QTest::newRow("first start: defaults, update checks on and written")
            << QByteArray() << QStringList() << false << true << QByteArray("true");
        QTest::newRow("stored false stays false and is not rewritten")
            << QByteArray("[General]\nupdate_check_enabled=false\n") << QStringList() << false
            << false << QByteArray("false");
        QTest::newRow("a value that is not a boolean reads false and stays")
            << QByteArray("[General]\nupdate_check_enabled=maybe\n") << QStringList() << false
            << false << QByteArray("maybe");
        QTest::newRow("several samples, one with a comma")
            << QByteArray("[General]\nhumanize_examples=first, \"second, with comma\"\n")
            << QStringList{"first", "second, with comma"} << false << true << QByteArray("true");
        QTest::newRow("a single sample")
            << QByteArray("[General]\nhumanize_examples=only one\n") << QStringList{"only one"}
            << false << true << QByteArray("true");
        QTest::newRow("an empty list") << QByteArray("[General]\nhumanize_examples=@Invalid()\n")
                                       << QStringList() << false << true << QByteArray("true");
        QTest::newRow("samples holding a date are not a list")
            << QByteArray("[General]\nhumanize_examples=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%"
                          "\\x8e\\xd1\\x2\\xcd\\n$\\x1)\n")
            << QStringList() << false << true << QByteArray("true");
        QTest::newRow("a last check that is a date")
            << QByteArray(
                   "[General]\nlast_version_check=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%"
                   "\\x8e\\xd1\\x2\\xcd\\n$\\x1)\n")
            << QStringList() << true << true << QByteArray("true");
        QTest::newRow("a last check that is text is absent")
            << QByteArray("[General]\nlast_version_check=yesterday\n") << QStringList() << false
            << true << QByteArray("true");
    }
    void loadsStoredValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, examples);
        QFETCH(bool, hasLastCheck);
        QFETCH(bool, updateCheckEnabled);
        QFETCH(QByteArray, updateKeyAfter);
        writeFile(file);
        FakeCredentialStore credentials;
        auto store = load(&credentials);

        QCOMPARE(store->examples(), examples);
        QCOMPARE(store->lastVersionCheck().has_value(), hasLastCheck);
        QCOMPARE(store->updateCheckEnabled(), updateCheckEnabled);
        QVERIFY(store->apiKey().isEmpty());
        QCOMPARE(store->apiBase(), QString::fromUtf8(build::apiBase));
        store.reset();
        QCOMPARE(onDisk(StorageManager::updateCheckEnabledKey).toString().toUtf8(), updateKeyAfter);
        if (examples.isEmpty() && file.contains("humanize_examples=@DateTime"))
            QVERIFY(onDiskContains(StorageManager::examplesKey)); // left for the next assignment
    }

    // The shortcut: files from before it existed, and hand edits, keep a usable one.
    void loadsTheShortcut_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("none stored: Ctrl+Alt+H, nothing written") << QByteArray() << "Ctrl+Alt+H";
        QTest::newRow("another one")
            << QByteArray("[General]\nglobal_shortcut=Ctrl+Alt+J\n") << "Ctrl+Alt+J";
        QTest::newRow("Super and Shift")
            << QByteArray("[General]\nglobal_shortcut=Meta+Shift+F5\n") << "Meta+Shift+F5";
        QTest::newRow("a bare key would take it from every program")
            << QByteArray("[General]\nglobal_shortcut=H\n") << "Ctrl+Alt+H";
        QTest::newRow("not a key")
            << QByteArray("[General]\nglobal_shortcut=Ctrl+Nonsense\n") << "Ctrl+Alt+H";
        QTest::newRow("two chords")
            << QByteArray("[General]\nglobal_shortcut=\"Ctrl+A, Ctrl+B\"\n") << "Ctrl+Alt+H";
    }
    void loadsTheShortcut()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, shortcut);
        writeFile(file);
        FakeCredentialStore credentials;
        auto store = load(&credentials);
        QCOMPARE(QKeySequence(store->globalShortcut()).toString(QKeySequence::PortableText),
                 shortcut);
        store.reset();
        QCOMPARE(onDiskContains(StorageManager::globalShortcutKey), !file.isEmpty());

        auto again = load(&credentials);
        again->setGlobalShortcut(QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_K));
        QCOMPARE(onDisk(StorageManager::globalShortcutKey).toString(),
                 QStringLiteral("Meta+Alt+K"));
        QCOMPARE(load(&credentials)->globalShortcut(),
                 QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_K));
    }

    void writesThroughAndSurvivesRestart_data()
    {
        QTest::addColumn<QStringList>("examples");
        QTest::newRow("none") << QStringList();
        QTest::newRow("one") << QStringList{"Just one sample."};
        QTest::newRow("empty and blank entries kept in order") << QStringList{"", " ", "a", ""};
        QTest::newRow("line breaks, quotes, commas, non-Latin")
            << QStringList{"line one\nline two", "say \"hi\", then", "日本語 ✨"};
    }
    void writesThroughAndSurvivesRestart()
    {
        QFETCH(QStringList, examples);
        FakeCredentialStore credentials;
        const QDateTime when =
            QDateTime::fromString(QStringLiteral("2026-12-01T10:20:30Z"), Qt::ISODate);
        {
            auto store = load(&credentials);
            store->setExamples(examples);
            store->setLastVersionCheck(when);
            store->setUpdateCheckEnabled(false);
        }
        auto again = load(&credentials);
        QCOMPARE(again->examples(), examples);
        QCOMPARE(again->lastVersionCheck(), std::optional<QDateTime>(when));
        QCOMPARE(again->updateCheckEnabled(), false);

        again->setLastVersionCheck(std::nullopt);
        QVERIFY(!onDiskContains(StorageManager::lastVersionCheckKey));
        QVERIFY(!load(&credentials)->lastVersionCheck());
    }

    // Files from before the tones, and hand edits, give a row the popup can show: all five
    // built-in tones, each once, and at least one tone shown.
    void loadsTheTones_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("tones");
        QTest::newRow("a file from before the tones: the five, shown")
            << QByteArray("[General]\nhumanize_examples=a sample\nupdate_check_enabled=true\n")
            << fiveShown;
        QTest::newRow("the user's order, one hidden, two of their own")
            << QByteArray("[humanize_tones]\n1\\name=Team\n1\\instruction=Like my team writes\n"
                          "2\\tone=warm\n3\\tone=natural\n3\\visible=false\n"
                          "4\\name=Shorter\n5\\tone=casual\n6\\tone=professional\n"
                          "7\\tone=punchy\nsize=7\n")
            << QStringList{"Team=Like my team writes",
                           "warm",
                           "-natural",
                           "Shorter=",
                           "casual",
                           "professional",
                           "punchy"};
        QTest::newRow("a built-in tone missing comes back at the end, shown")
            << QByteArray("[humanize_tones]\n1\\tone=warm\n2\\tone=casual\nsize=2\n")
            << QStringList{"warm", "casual", "natural", "professional", "punchy"};
        QTest::newRow("an unknown, a doubled and an empty entry are left out")
            << QByteArray("[humanize_tones]\n1\\tone=sarcastic\n2\\tone=casual\n"
                          "3\\tone=casual\n3\\visible=false\n4\\visible=true\nsize=4\n")
            << QStringList{"casual", "natural", "professional", "punchy", "warm"};
        QTest::newRow("every tone hidden: the first built-in one shows again")
            << QByteArray("[humanize_tones]\n1\\name=Unnamed\n1\\visible=false\n"
                          "2\\tone=punchy\n2\\visible=false\n3\\tone=natural\n"
                          "3\\visible=false\n4\\tone=casual\n4\\visible=false\n"
                          "5\\tone=professional\n5\\visible=false\n6\\tone=warm\n"
                          "6\\visible=false\nsize=6\n")
            << QStringList{"-Unnamed=", "punchy", "-natural", "-casual", "-professional", "-warm"};
        QTest::newRow("texts past their bounds are cut, control characters become blanks")
            << QByteArray("[humanize_tones]\n1\\name=\"A name far longer than the pill holds\"\n"
                          "1\\instruction=\"Short\\nlines,\\tplease ") +
                   QByteArray(400, 'x') + "\"\nsize=1\n"
            << QStringList{QStringLiteral("A name far longer than t=Short lines, please ") +
                           QString(300 - 20, QLatin1Char('x'))} +
                   fiveShown;
    }
    void loadsTheTones()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, tones);
        writeFile(file);
        FakeCredentialStore credentials;
        auto store = load(&credentials);
        QCOMPARE(testsupport::toneNotes(store->tones()), tones);
        // Loading writes nothing: a file from before keeps no tone entries until one is edited.
        store.reset();
        QSettings fresh(m_path, QSettings::IniFormat);
        QCOMPARE(fresh.childGroups().contains(QLatin1String(StorageManager::tonesKey)),
                 file.contains("[humanize_tones]"));
    }

    // The list is written whole: a shorter one leaves nothing of the longer one behind, and the
    // user's texts come back as typed, blanks and all.
    void tonesSurviveRestart()
    {
        FakeCredentialStore credentials;
        QList<Tone> list = tones::builtIn();
        list.insert(1,
                    Tone::own(QStringLiteral("Team "), QStringLiteral("Like my team, \"quoted\"")));
        list.append(Tone::own(QStringLiteral("日本語 ✨"), QString(), false));
        list[0].visible = false;
        {
            auto store = load(&credentials);
            QSignalSpy changed(store.get(), &StorageManager::changed);
            store->setTones(list);
            QCOMPARE(changed.count(), 1);
        }
        QCOMPARE(testsupport::toneNotes(load(&credentials)->tones()),
                 (QStringList{"-natural", "Team =Like my team, \"quoted\"", "casual",
                              "professional", "punchy", "warm", "-日本語 ✨="}));
        list.removeAt(1);
        load(&credentials)->setTones(list);
        QCOMPARE(
            testsupport::toneNotes(load(&credentials)->tones()),
            (QStringList{"-natural", "casual", "professional", "punchy", "warm", "-日本語 ✨="}));
        QSettings fresh(m_path, QSettings::IniFormat);
        QVERIFY(!fresh.contains(QStringLiteral("humanize_tones/7/name")));
    }

    void everyAssignmentAnnouncesAndWrites()
    {
        FakeCredentialStore credentials;
        auto store = load(&credentials);
        QSignalSpy changed(store.get(), &StorageManager::changed);
        store->setExamples({"a"});
        store->setExamples({"a"});
        store->setApiKey(QStringLiteral("tok-1"));
        store->setApiKey(QStringLiteral("tok-1"));
        store->setUpdateCheckEnabled(true);
        store->setLastVersionCheck(QDateTime::currentDateTimeUtc());
        QCOMPARE(changed.count(), 6);
        QCOMPARE(credentials.writes, 2);
        QCOMPARE(onDisk(StorageManager::examplesKey).toString(), QStringLiteral("a"));
    }

    void tokenLivesInKeyringOnly()
    {
        FakeCredentialStore credentials;
        const QString token =
            QStringLiteral("sk-live-") + QString::number(QRandomGenerator::global()->generate());
        load(&credentials)->setApiKey(token);
        QFile f(m_path);
        QVERIFY(!f.exists() ||
                (f.open(QIODevice::ReadOnly) && !f.readAll().contains(token.toUtf8())));
        QVERIFY(load(&credentials)->apiKey() == token);
        // Clearing the token removes the keyring item rather than storing an empty secret.
        load(&credentials)->setApiKey(QString());
        QVERIFY(credentials.items.isEmpty());
        QVERIFY(load(&credentials)->apiKey().isEmpty());
    }

    void migratesPlainToken_data()
    {
        QTest::addColumn<QString>("inKeyring");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<bool>("keyringUp");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("keyringAfter");
        QTest::addColumn<bool>("plainRemains");

        QTest::newRow("plain token moves to the keyring")
            << QString() << "plain-token" << true << "plain-token"
            << "plain-token" << false;
        QTest::newRow("keyring token wins; plain entry removed")
            << "ring-token"
            << "plain-token" << true << "ring-token"
            << "ring-token" << false;
        QTest::newRow("empty plain entry is only removed")
            << QString() << "" << true << "" << QString() << false;
        QTest::newRow("keyring down: plain token used, left in place so it is not lost")
            << QString() << "plain-token" << false << "plain-token" << QString() << true;
        QTest::newRow("keyring down, nothing stored")
            << QString() << QString() << false << "" << QString() << false;
    }
    void migratesPlainToken()
    {
        QFETCH(QString, inKeyring);
        QFETCH(QString, plain);
        QFETCH(bool, keyringUp);
        QFETCH(QString, expected);
        QFETCH(QString, keyringAfter);
        QFETCH(bool, plainRemains);

        FakeCredentialStore credentials;
        if (!inKeyring.isNull())
            credentials.items.insert(QLatin1String(StorageManager::credentialAccount), inKeyring);
        credentials.available = keyringUp;
        if (!plain.isNull()) {
            QSettings s(m_path, QSettings::IniFormat);
            s.setValue(QLatin1String(StorageManager::legacyApiKeyKey), plain);
        }
        testsupport::LogCapture log;
        auto store = load(&credentials);
        QVERIFY(store->apiKey() == expected);
        QVERIFY(credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                keyringAfter);
        QCOMPARE(onDiskContains(StorageManager::legacyApiKeyKey), plainRemains);
        QCOMPARE(store->isCredentialStoreAvailable(), keyringUp);
        for (const QString& line : log.lines())
            QVERIFY2(plain.isEmpty() || !line.contains(plain), "a log line carries the token");
    }

    // The keyring answers later (a locked one waits for the user): until then the token is
    // not known, and what was assigned meanwhile is not overwritten by the late answer.
    void tokenArrivesLater_data()
    {
        QTest::addColumn<QString>("inKeyring");
        QTest::addColumn<QString>("assignedMeanwhile"); // null: nothing assigned
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("changes"); // announcements after construction
        QTest::newRow("a stored token arrives") << "ring-token" << QString() << "ring-token" << 1;
        QTest::newRow("no token: known to be empty") << QString() << QString() << "" << 1;
        QTest::newRow("a token typed meanwhile wins") << "ring-token"
                                                      << "typed-token"
                                                      << "typed-token" << 1;
        QTest::newRow("cleared meanwhile stays cleared") << "ring-token"
                                                         << ""
                                                         << "" << 1;
    }
    void tokenArrivesLater()
    {
        QFETCH(QString, inKeyring);
        QFETCH(QString, assignedMeanwhile);
        QFETCH(QString, expected);
        QFETCH(int, changes);
        FakeCredentialStore credentials;
        if (!inKeyring.isNull())
            credentials.items.insert(QLatin1String(StorageManager::credentialAccount), inKeyring);
        credentials.hold = true;
        auto store = load(&credentials);
        QSignalSpy changed(store.get(), &StorageManager::changed);
        QSignalSpy loaded(store.get(), &StorageManager::apiKeyLoaded);
        QVERIFY(!store->isApiKeyLoaded());
        QVERIFY(store->apiKey().isEmpty());
        QStringList ran;
        QObject context;
        store->whenApiKeyLoaded(&context, [&ran, &store] { ran << "first:" + store->apiKey(); });
        {
            QObject gone;
            store->whenApiKeyLoaded(&gone, [&ran] { ran << "gone"; });
        }
        if (!assignedMeanwhile.isNull())
            store->setApiKey(assignedMeanwhile);
        credentials.answerHeld(); // the read, then the write queued behind it

        QVERIFY(store->isApiKeyLoaded());
        QVERIFY(store->apiKey() == expected);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(ran, QStringList{"first:" + expected});
        // Asked once the token is known: runs at once.
        store->whenApiKeyLoaded(&context, [&ran] { ran << "later"; });
        QCOMPARE(ran.size(), 2);
        // What the keyring holds now: the assignment went in after the read.
        const QString ring =
            credentials.items.value(QLatin1String(StorageManager::credentialAccount));
        QVERIFY(ring == (assignedMeanwhile.isNull() ? inKeyring : assignedMeanwhile));
    }

    // The plain entry is removed only once the keyring has taken the token from it.
    void plainTokenStaysUntilTheKeyringHoldsIt_data()
    {
        QTest::addColumn<bool>("writeSucceeds");
        QTest::newRow("keyring takes it") << true;
        QTest::newRow("keyring refuses it") << false;
    }
    void plainTokenStaysUntilTheKeyringHoldsIt()
    {
        QFETCH(bool, writeSucceeds);
        {
            QSettings s(m_path, QSettings::IniFormat);
            s.setValue(QLatin1String(StorageManager::legacyApiKeyKey), QStringLiteral("plain"));
        }
        FakeCredentialStore credentials;
        credentials.hold = true;
        auto store = load(&credentials);
        credentials.answerHeld(); // the read: nothing in the keyring
        QVERIFY(store->apiKey() == QStringLiteral("plain"));
        QVERIFY(store->isApiKeyLoaded());
        QVERIFY(onDiskContains(StorageManager::legacyApiKeyKey)); // the write is still held
        credentials.available = writeSucceeds;
        QCOMPARE(credentials.held.size(), 1);
        credentials.answerHeld();
        QCOMPARE(onDiskContains(StorageManager::legacyApiKeyKey), !writeSucceeds);
        QCOMPARE(store->isCredentialStoreAvailable(), writeSucceeds);
    }

    void keyringDownKeepsTokenInMemoryOnly()
    {
        FakeCredentialStore credentials;
        credentials.available = false;
        testsupport::LogCapture log;
        auto store = load(&credentials);
        const QString token = QStringLiteral("memory-only-token");
        store->setApiKey(token);
        QVERIFY(store->apiKey() == token);
        QVERIFY(!store->isCredentialStoreAvailable());
        // One line for the keyring that did not answer at start, one for the token it did not
        // take; neither carries the token.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines().first().contains(QStringLiteral("keyring")));
        QCOMPARE(log.lines().last(),
                 QStringLiteral("❌ [StorageManager] Quorvel could not store the token in the "
                                "keyring: no keyring is running."));
        for (const QString& line : log.lines())
            QVERIFY(!line.contains(token));
        QFile f(m_path);
        QVERIFY(!f.exists() ||
                (f.open(QIODevice::ReadOnly) && !f.readAll().contains(token.toUtf8())));
    }

    // What the store says about each write of the token: saving while the keyring has not
    // answered, saved, or failed with one line on why, which the next successful write clears.
    void saveOutcome_data()
    {
        using Failure = platform::CredentialStore::Failure;
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("keyringUp");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("noKeyringAtAll"); // no credential store given
        QTest::addColumn<QString>("error");       // empty: saved
        const QString store = QStringLiteral("Quorvel could not store the token in the keyring: ");
        QTest::newRow("stored") << "sk-1" << true << Failure::None << false << QString();
        QTest::newRow("cleared: the item is removed")
            << "" << true << Failure::None << false << QString();
        QTest::newRow("no keyring service on the bus")
            << "sk-1" << false << Failure::NoService << false << store + "no keyring is running.";
        QTest::newRow("locked, the unlock prompt dismissed")
            << "sk-1" << false << Failure::Locked << false << store + "it stayed locked.";
        QTest::newRow("no answer in time")
            << "sk-1" << false << Failure::NoAnswer << false << store + "it did not answer.";
        QTest::newRow("an error of the keyring's own")
            << "sk-1" << false << Failure::Refused << false << store + "it reported an error.";
        QTest::newRow("clearing refused")
            << "" << false << Failure::Locked << false
            << "Quorvel could not remove the token from the keyring: it stayed locked.";
        QTest::newRow("no credential store at all")
            << "sk-1" << false << Failure::None << true << store + "no keyring is running.";
    }
    void saveOutcome()
    {
        using Save = StorageManager::ApiKeySave;
        using Failure = platform::CredentialStore::Failure;
        QFETCH(QString, token);
        QFETCH(bool, keyringUp);
        QFETCH(Failure, failure);
        QFETCH(bool, noKeyringAtAll);
        QFETCH(QString, error);
        FakeCredentialStore credentials;
        credentials.items.insert(QLatin1String(StorageManager::credentialAccount),
                                 QStringLiteral("old"));
        auto store = load(noKeyringAtAll ? nullptr : &credentials);
        QCOMPARE(store->apiKeySave(), Save::Saved);
        credentials.available = keyringUp;
        credentials.failure = failure;
        credentials.hold = true;
        QSignalSpy said(store.get(), &StorageManager::apiKeySaveChanged);
        store->setApiKey(token);
        if (!noKeyringAtAll) {
            QCOMPARE(store->apiKeySave(), Save::Saving);
            QCOMPARE(said.count(), 1);
            credentials.answerHeld();
        }
        QCOMPARE(store->apiKeySave(), error.isEmpty() ? Save::Saved : Save::Failed);
        QCOMPARE(store->apiKeySaveError(), error);
        QCOMPARE(said.count(), 2);
        QVERIFY(store->apiKey() == token); // in memory either way
        const QString held =
            credentials.items.value(QLatin1String(StorageManager::credentialAccount));
        QVERIFY2(held == (error.isEmpty() ? token : QStringLiteral("old")),
                 "the keyring holds another token");
        if (noKeyringAtAll)
            return;

        // The next write that works clears the line.
        credentials.available = true;
        credentials.hold = false;
        store->setApiKey(QStringLiteral("sk-2"));
        QCOMPARE(store->apiKeySave(), Save::Saved);
        QVERIFY(store->apiKeySaveError().isEmpty());
    }

    // Edits are held in memory; the keyring gets one write per save, of the latest token, and
    // a save asked for while a write is on its way follows it once.
    void editsAreWrittenOnceSaved()
    {
        using Save = StorageManager::ApiKeySave;
        FakeCredentialStore credentials;
        auto store = load(&credentials);
        credentials.hold = true;
        const QString token = QStringLiteral("sk-0123456789abcdefghijklmnopqrstuvwxyz0");
        QSignalSpy changed(store.get(), &StorageManager::changed);
        for (qsizetype i = 1; i <= token.size(); ++i)
            store->editApiKey(token.left(i));
        QCOMPARE(changed.count(), int(token.size())); // observers see every key
        QVERIFY(store->apiKey() == token);
        QCOMPARE(credentials.writeCalls, 0);
        store->saveApiKey();
        store->saveApiKey(); // nothing new: no second write
        QCOMPARE(credentials.writeCalls, 1);
        QCOMPARE(store->apiKeySave(), Save::Saving);

        // Edited again while the keyring (a locked one, say) has not answered: written once
        // it has, in the latest form only.
        store->editApiKey(token + QStringLiteral("x"));
        store->saveApiKey();
        store->editApiKey(token + QStringLiteral("xy"));
        store->saveApiKey();
        QCOMPARE(credentials.writeCalls, 1);
        credentials.answerHeld();
        QCOMPARE(credentials.writeCalls, 2);
        QCOMPARE(store->apiKeySave(), Save::Saving);
        credentials.answerHeld();
        QCOMPARE(credentials.writes, 2);
        QVERIFY(credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                token + QStringLiteral("xy"));
        QCOMPARE(store->apiKeySave(), Save::Saved);
    }

    // A write that failed (the user dismissed the unlock prompt) takes the saves queued
    // behind it along: no second prompt. The next edit, or a retry, writes again.
    void failureEndsTheQueuedWrites()
    {
        using Save = StorageManager::ApiKeySave;
        FakeCredentialStore credentials;
        auto store = load(&credentials);
        credentials.hold = true;
        credentials.failure = platform::CredentialStore::Failure::Locked;
        store->editApiKey(QStringLiteral("sk-a"));
        store->saveApiKey();
        store->editApiKey(QStringLiteral("sk-ab"));
        store->saveApiKey();
        credentials.available = false;
        credentials.answerHeld();
        QCOMPARE(store->apiKeySave(), Save::Failed);
        QCOMPARE(credentials.writeCalls, 1);
        QVERIFY(credentials.held.isEmpty());
        store->saveApiKey(); // the field losing its focus afterwards
        QCOMPARE(credentials.writeCalls, 1);

        credentials.available = true;
        credentials.hold = false;
        store->retryApiKeySave();
        QCOMPARE(credentials.writeCalls, 2);
        QVERIFY(credentials.items.value(QLatin1String(StorageManager::credentialAccount)) ==
                QStringLiteral("sk-ab"));
        QCOMPARE(store->apiKeySave(), Save::Saved);
        store->retryApiKeySave(); // saved: nothing to retry
        QCOMPARE(credentials.writeCalls, 2);
    }
};

QTEST_GUILESS_MAIN(TestStorageManager)
#include "tst_storagemanager.moc"
