// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Synthetic Ctrl+C and Ctrl+V on Wayland (virtual keyboard on sway, fake input on KWin)
// into GTK 3 and Qt programs running natively there, and the keys of Quorvel's Wayland
// session, which no terminal gets.

#include "platform/KeySynth.h"
#include "platform/KeyboardTap.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalKeySynth.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynth.h"
#include "session/SessionPlatform.h"
#include "support/AccessibilityBus.h"
#include "support/Polling.h"
#include "support/Wayland.h"

#include <QtTest>

using namespace testsupport;
using platform::wayland::Connection;
using platform::wayland::Portal;
using platform::wayland::PortalKeySynth;
using platform::wayland::WaylandKeySynth;

Q_DECLARE_METATYPE(testsupport::WaylandProgram)

class tst_WaylandKeySynth : public QObject {
    Q_OBJECT

    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<WaylandKeySynth> m_keys;
    std::unique_ptr<ChildProcess> m_kate; // started once, for both rows that use it
    std::unique_ptr<platform::SessionPlatform> m_session;

    static void addPrograms()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::newRow("GTK 3 entry") << WaylandProgram::Gtk3Entry;
        QTest::newRow("Qt Quick field") << WaylandProgram::QtQuickField;
    }

private slots:
    void initTestCase()
    {
        REQUIRE_WAYLAND_SESSION();
        QVERIFY(setAccessibilityEnabled(true)); // Qt programs export their tree only then
        if (waylandCompositor() == QLatin1String("kwin"))
            QVERIFY(grantKWinInterfaces(QCoreApplication::applicationFilePath(),
                                        {QStringLiteral("org_kde_kwin_fake_input")}));
        m_connection = Connection::open();
        QVERIFY(m_connection);
        m_keys = std::make_unique<WaylandKeySynth>(m_connection);
        const auto expected = waylandCompositor() == QLatin1String("sway")
                                  ? WaylandKeySynth::Road::VirtualKeyboard
                                  : WaylandKeySynth::Road::FakeInput;
        QCOMPARE(m_keys->road(), expected);
    }

    void copyTakesTheSelection_data() { addPrograms(); }
    void copyTakesTheSelection()
    {
        QFETCH(WaylandProgram, program);
        const QString text = QStringLiteral("copied by a synthetic key 😀");
        auto target = startWaylandProgram(program, text);
        QVERIFY(target);
        auto marker = waylandCopy("before the copy", QStringLiteral("text/plain"));
        QVERIFY(waitUntil(
            [] {
                return waylandPaste(QStringLiteral("text/plain")) == QByteArray("before the copy");
            },
            5000));
        QVERIFY(m_keys->postControlChord(platform::keys::KeyC));
        QVERIFY(waitUntil([&] { return waylandPaste(QString()) == text.toUtf8(); }, 5000));
    }

    void pasteReplacesTheSelection_data() { addPrograms(); }
    void pasteReplacesTheSelection()
    {
        QFETCH(WaylandProgram, program);
        auto target = startWaylandProgram(program, QStringLiteral("to be replaced"));
        QVERIFY(target);
        const QString pasted = QStringLiteral("pasted in its place ✓");
        auto copy = waylandCopy(pasted.toUtf8(), QStringLiteral("text/plain;charset=utf-8"));
        QVERIFY(copy);
        QVERIFY(waitUntil(
            [&] {
                return waylandPaste(QStringLiteral("text/plain;charset=utf-8")) == pasted.toUtf8();
            },
            5000));
        QVERIFY(m_keys->postControlChord(platform::keys::KeyV));
        const qint64 pid = target->pid();

        QVERIFY(waitUntil(
            [&] {
                const auto field = focusedAccessibleText(pid, 500);
                return field && field->text == pasted;
            },
            5000));
    }

    // The road where the compositor has no input protocol for us (GNOME); KDE's portal
    // answers it without a dialog.
    void remoteDesktopPortalPastes()
    {
        if (waylandCompositor() != QLatin1String("kwin"))
            QSKIP("no RemoteDesktop portal in this session");
        Portal portal;
        QVERIFY(portal.interfaceVersion(QLatin1String(PortalKeySynth::interface)) > 0);
        QString saved;
        PortalKeySynth keys(portal, QString(), [&](const QString& token) { saved = token; });
        QVERIFY(!keys.postControlChord(platform::keys::KeyV)); // not started yet
        std::optional<bool> ready;
        keys.start([&](bool ok) { ready = ok; });
        QVERIFY(waitUntil([&] { return ready.has_value(); }, 15000));
        QVERIFY(*ready);

        auto target = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("replace me"));
        QVERIFY(target);
        auto copy = waylandCopy("through the portal", QStringLiteral("text/plain;charset=utf-8"));
        QVERIFY(waitUntil(
            [] { return waylandPaste(QString()) == QByteArray("through the portal"); }, 5000));
        QVERIFY(keys.postControlChord(platform::keys::KeyV));
        const qint64 pid = target->pid();
        QVERIFY(waitUntil(
            [&] {
                const auto field = focusedAccessibleText(pid, 500);
                return field && field->text == QStringLiteral("through the portal");
            },
            5000));
    }

    void unknownKeyIsNotSent() { QVERIFY(!m_keys->postControlChord(12345)); }

    // The keys of Quorvel's Wayland session go where the focused element takes them as text:
    // into the document of an editor that holds a terminal for a panel of its own, and not
    // into that panel, a terminal (Ctrl+C would interrupt what runs there).
    void sessionKeysFollowTheFocusedElement_data()
    {
        QTest::addColumn<bool>("terminalPanel");
        QTest::newRow("Kate's document, its terminal panel opened and hidden") << false;
        QTest::newRow("Kate's terminal panel") << true;
    }
    void sessionKeysFollowTheFocusedElement()
    {
        QFETCH(bool, terminalPanel);
        if (!m_kate)
            m_kate = startWaylandProgram(WaylandProgram::KateWithTerminal,
                                         QStringLiteral("to be replaced"));
        QVERIFY(m_kate);
        if (!m_session)
            m_session = std::make_unique<platform::SessionPlatform>();
        platform::KeySynth& keys = *m_session->platform().keySynth;
        QVERIFY(keys.unavailableReason().isEmpty());
        const qint64 pid = m_kate->pid();
        QVERIFY(focusKatePane(pid, terminalPanel));
        const QString pasted = QStringLiteral("pasted into the document ✓");
        auto copy = waylandCopy(pasted.toUtf8(), QStringLiteral("text/plain;charset=utf-8"));
        QVERIFY(copy);
        QVERIFY(waitUntil([&] { return waylandPaste(QString()) == pasted.toUtf8(); }, 5000));

        if (!terminalPanel) {
            QVERIFY(keys.postControlChord(platform::keys::KeyV));
            QVERIFY(waitUntil(
                [&] {
                    const auto document = focusedAccessibleText(pid, 500);
                    return document && document->text.trimmed() == pasted;
                },
                5000));
            return;
        }
        const QByteArray received = terminalTranscript();
        QVERIFY(!keys.postControlChord(platform::keys::KeyC));
        QVERIFY(!keys.postControlChord(platform::keys::KeyV));
        // What the shell gets is exactly what is typed now: a key sent before would come first.
        QVERIFY(typeChord({}, QStringLiteral("z")));
        QVERIFY(waitUntil([&] { return terminalTranscript() != received; }, 5000));
        QCOMPARE(terminalTranscript(), received + "z");
        QVERIFY(m_kate->isRunning());
    }

    void cleanupTestCase()
    {
        m_session.reset();
        m_kate.reset();
    }
};

QTEST_GUILESS_MAIN(tst_WaylandKeySynth)
#include "tst_wayland_keysynth.moc"
