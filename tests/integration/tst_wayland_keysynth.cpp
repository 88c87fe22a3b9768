// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Synthetic Ctrl+C and Ctrl+V on Wayland (virtual keyboard on sway, fake input on KWin)
// into GTK 3 and Qt programs running natively there.

#include "platform/KeyboardTap.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalKeySynth.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandKeySynth.h"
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
};

QTEST_GUILESS_MAIN(tst_WaylandKeySynth)
#include "tst_wayland_keysynth.moc"
