// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The private desktop session and the helpers every integration test stands on:
// if one of these fails, the failures of the other suites say little.

#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <csignal>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

using namespace testsupport;

Q_DECLARE_METATYPE(testsupport::TargetKind)

class tst_Session : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { REQUIRE_DESKTOP_SESSION(); }

    void keyringStoresAndReturnsASecret()
    {
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.secrets")));

        SecretSchema schema{};
        schema.name = "app.quorvel.SessionCheck";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0] = {"check", SECRET_SCHEMA_ATTRIBUTE_STRING};
        const QByteArray value = QUuid::createUuid().toByteArray();
        GError* error = nullptr;
        const bool stored =
            secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "session check",
                                       value.constData(), nullptr, &error, "check", "1", nullptr);
        QVERIFY2(stored && !error, error ? error->message : "store failed");
        gchar* read = secret_password_lookup_sync(&schema, nullptr, &error, "check", "1", nullptr);
        const QByteArray readBack(read);
        secret_password_free(read);
        secret_password_clear_sync(&schema, nullptr, nullptr, "check", "1", nullptr);
        QVERIFY2(!error, error ? error->message : "");
        QVERIFY(readBack == value); // no QCOMPARE: a failure would print the secret
    }

    void windowManagerIsOpenbox()
    {
        QCOMPARE(windowManagerName(), QStringLiteral("Openbox"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(screen.size(), QSize(1280, 800));
    }

    void accessibilityBusAndSwitch()
    {
        QVERIFY(accessibilityBusAddress().startsWith(QLatin1String("unix:")));
        const auto before = accessibilityEnabled();
        QVERIFY(before.has_value());
        QVERIFY(setAccessibilityEnabled(!*before));
        QCOMPARE(accessibilityEnabled(), std::optional<bool>(!*before));
        QVERIFY(setAccessibilityEnabled(*before));
    }

    void targetProgram_data()
    {
        QTest::addColumn<TargetKind>("kind");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<bool>("selectionInPrimary");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lastWord");
        const QString ascii = QStringLiteral("hello quorvel world");
        const QString unicode = QStringLiteral("h\u00e9llo \U0001F600 w\u00f6rld");
        const QString unicodeWord = QStringLiteral("w\u00f6rld");
        QTest::newRow("gtk3 entry (zenity)")
            << TargetKind::GtkEntry << true << true << ascii << "world";
        QTest::newRow("gtk3 entry, non-ASCII")
            << TargetKind::GtkEntry << true << true << unicode << unicodeWord;
        QTest::newRow("gtk4 entry (gtk4-demo)")
            << TargetKind::Gtk4Entry << true << false << ascii << "world";
        QTest::newRow("gtk4 entry, non-ASCII")
            << TargetKind::Gtk4Entry << true << false << unicode << unicodeWord;
        QTest::newRow("read-only text view (zenity)")
            << TargetKind::ReadOnlyText << true << true << ascii << "world";
        QTest::newRow("tk entry without accessibility (wish)")
            << TargetKind::NoAccessibilityEntry << false << true << ascii << "world";
        QTest::newRow("tk entry, non-ASCII")
            << TargetKind::NoAccessibilityEntry << false << true << unicode << unicodeWord;
        QTest::newRow("terminal (xterm)")
            << TargetKind::Terminal << false << true << ascii << "world";
    }

    // Each target shows its window active with the field focused, selects its last
    // word with the keys (or clicks) its helper uses, and reads its text back.
    void targetProgram()
    {
        QFETCH(TargetKind, kind);
        QFETCH(bool, accessible);
        QFETCH(bool, selectionInPrimary);
        QFETCH(QString, text);
        QFETCH(QString, lastWord);

        auto target = startTarget(kind, text);
        QVERIFY(target);
        QVERIFY(isMapped(target->window()));
        QCOMPARE(activeWindow(), std::optional<quint64>(target->window()));
        const auto geometry = windowGeometry(target->window());
        QVERIFY(geometry && geometry->isValid());
        QVERIFY(QRect(0, 0, 1280, 800).intersects(*geometry));
        QString shot = QStringLiteral("session ") + QString::fromLatin1(QTest::currentDataTag());
        shot =
            shot.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"))
                .remove(QRegularExpression(QStringLiteral("-$")));
        QVERIFY(!screenshot(shot, target->window()).isEmpty());

        QVERIFY(target->selectLastWord());
        if (selectionInPrimary) {
            const std::optional<QByteArray> word(lastWord.toUtf8());
            QCOMPARE(readUntil([] { return primaryBytes(); }, word, 5000), word);
        }

        if (accessible) {
            const auto state = focusedAccessibleText(target->pid());
            QVERIFY(state);
            QCOMPARE(state->text.trimmed(), text);
            const auto selected = [&] {
                const auto now = focusedAccessibleText(target->pid(), 1000);
                return now ? now->selectedText() : QString();
            };
            QCOMPARE(readUntil(selected, lastWord, 5000), lastWord);
        } else {
            QVERIFY(!isAccessibleApplication(target->pid()));
        }

        if (kind == TargetKind::Terminal) {
            // The terminal's field is the line being typed; what it printed is not.
            QVERIFY(typeText(QStringLiteral("typed line")));
            QCOMPARE(target->readFieldText(), std::optional<QString>(QStringLiteral("typed line")));
        } else {
            QCOMPARE(target->readFieldText().value_or(QString()).trimmed(), text);
        }
    }

    void terminalEndsOnCtrlC()
    {
        auto terminal = startTerminal();
        QVERIFY(terminal);
        QVERIFY(key(QStringLiteral("ctrl+c")));
        QVERIFY(terminal->process().waitForFinished(5000));
    }

    // Another client (the Tk entry, then xclip) reads every format the test
    // process serves, while the test only waits.
    void clipboardServesEveryFormat()
    {
        const QMap<QString, QByteArray> formats{
            {QStringLiteral("text/plain"), QByteArrayLiteral("pasted text")},
            {QStringLiteral("text/html"), QByteArrayLiteral("<b>pasted</b> text")},
            {QStringLiteral("application/x-quorvel-check"), QByteArray("\x00\x01\x02", 3)},
        };
        QVERIFY(setClipboard(formats));
        const QStringList targets = clipboardTargets();
        for (const QString& mime : formats.keys())
            QVERIFY2(targets.contains(mime), qPrintable(targets.join(QLatin1Char(' '))));
        QVERIFY(targets.contains(QStringLiteral("UTF8_STRING")));
        for (auto it = formats.begin(); it != formats.end(); ++it)
            QCOMPARE(clipboardBytes(it.key()), std::optional<QByteArray>(it.value()));

        auto entry = startNoAccessibilityEntry(QStringLiteral("replace me"));
        QVERIFY(entry);
        QVERIFY(entry->selectAll());
        QVERIFY(key(QStringLiteral("ctrl+v")));
        QCOMPARE(entry->readFieldText(), std::optional<QString>(QStringLiteral("pasted text")));
    }

    void externalClipboardOwnerLeavesWhenReplaced()
    {
        auto owner = serveClipboard(QByteArrayLiteral("from xclip"));
        QVERIFY(owner);
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")),
                 std::optional<QByteArray>("from xclip"));
        QVERIFY(setClipboardText(QStringLiteral("from the test")));
        QVERIFY(owner->waitForFinished(5000));
        QCOMPARE(clipboardBytes(QStringLiteral("UTF8_STRING")),
                 std::optional<QByteArray>("from the test"));
    }

    // A child that ignores SIGTERM is still gone once stop() returns.
    void childProcessStopsAStubbornChild()
    {
        ChildProcess child;
        QVERIFY(
            child.start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("trap '' TERM; echo up; echo err >&2; exec sleep 60")}));
        QVERIFY(child.waitForOutput(QStringLiteral("up\n"), 5000));
        QVERIFY(child.waitForOutput(QStringLiteral("err\n"), 5000));
        QCOMPARE(child.standardOutput(), QByteArrayLiteral("up\n"));
        const qint64 pid = child.pid();
        child.stop(200);
        QVERIFY(!child.isRunning());
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }
};

QTEST_MAIN(tst_Session)
#include "tst_session.moc"
