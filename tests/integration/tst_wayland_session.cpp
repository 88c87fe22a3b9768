// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The Wayland test sessions themselves: if one of these fails, the other Wayland suites'
// failures say little.

#include "platform/wayland/Portal.h"
#include "platform/wayland/WaylandConnection.h"
#include "support/AccessibilityBus.h"
#include "support/Polling.h"
#include "support/Wayland.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

using namespace testsupport;
using platform::wayland::Connection;
using platform::wayland::Portal;

Q_DECLARE_METATYPE(testsupport::WaylandProgram)

class tst_WaylandSession : public QObject {
    Q_OBJECT

    bool onSway() const { return waylandCompositor() == QLatin1String("sway"); }

private slots:
    void initTestCase() { REQUIRE_WAYLAND_SESSION(); }

    void nothingFallsBackToX11()
    {
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        QCOMPARE(qEnvironmentVariable("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        QCOMPARE(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                 onSway() ? QStringLiteral("sway") : QStringLiteral("KDE"));
    }

    void compositorOffersWhatTheBackendsUse()
    {
        const auto connection = Connection::open();
        QVERIFY(connection);
        QVERIFY(connection->seat());
        QCOMPARE(connection->versionOf("zwlr_data_control_manager_v1"), 2u);
        QCOMPARE(connection->versionOf("ext_data_control_manager_v1"), 0u);
        QCOMPARE(connection->versionOf("zwp_virtual_keyboard_manager_v1") > 0, onSway());
        // KWin hides its fake input from programs whose desktop file does not name it.
        QCOMPARE(connection->versionOf("org_kde_kwin_fake_input"), 0u);
    }

    void desktopServices()
    {
        const auto bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus->isServiceRegistered(QStringLiteral("org.a11y.Bus")));
        // The portal itself may run on sway too (the bus starts it on demand), but with no
        // backend that binds shortcuts or sends keys, as with Debian's wlr backend.
        Portal portal;
        QCOMPARE(portal.interfaceVersion(QStringLiteral("org.freedesktop.portal.GlobalShortcuts")) >
                     0,
                 !onSway());
        QCOMPARE(portal.interfaceVersion(QStringLiteral("org.freedesktop.portal.RemoteDesktop")) >
                     0,
                 !onSway());
        QCOMPARE(bus->isServiceRegistered(QStringLiteral("org.kde.kglobalaccel")).value(),
                 !onSway());
    }

    void programsRunNativelyWithTheFocus_data()
    {
        QTest::addColumn<WaylandProgram>("program");
        QTest::newRow("GTK 3") << WaylandProgram::Gtk3Entry;
        QTest::newRow("Qt") << WaylandProgram::QtQuickField;
        QTest::newRow("GTK 3 terminal") << WaylandProgram::VteTerminal;
    }
    void programsRunNativelyWithTheFocus()
    {
        QFETCH(WaylandProgram, program);
        QVERIFY(setAccessibilityEnabled(true));
        auto target = startWaylandProgram(program, QStringLiteral("hello session"));
        QVERIFY(target);
        QCOMPARE(focusedWindowPid(), target->pid());
        if (program != WaylandProgram::VteTerminal) {
            const auto field = focusedAccessibleText(target->pid());
            QVERIFY(field);
            QCOMPARE(field->selectedText(), QStringLiteral("hello session"));
        }
    }

    // wl-copy keeps what it serves in a directory of /tmp: once the test is done with it,
    // nothing of it is left there.
    void aCopyLeavesNothingInTmp()
    {
        const QByteArray bytes =
            "quorvel-test-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // The directories holding those bytes.
        auto buffers = [&] {
            QStringList found;
            const QDir tmp(QStringLiteral("/tmp"));
            for (const QString& name :
                 tmp.entryList({QStringLiteral("wl-copy-buffer-*")}, QDir::Dirs)) {
                QFile file(tmp.filePath(name + QStringLiteral("/stdin")));
                if (file.size() == bytes.size() && file.open(QIODevice::ReadOnly) &&
                    file.readAll() == bytes)
                    found << name;
            }
            return found;
        };
        auto copy = waylandCopy(bytes, QStringLiteral("text/plain"));
        QVERIFY(copy);
        QVERIFY(
            waitUntil([&] { return waylandPaste(QStringLiteral("text/plain")) == bytes; }, 5000));
        QCOMPARE(buffers().size(), 1); // where wl-copy keeps them, as this test looks for them
        copy.reset();
        QCOMPARE(buffers(), QStringList());
    }

    void keysReachTheFocusedProgram()
    {
        auto target = startWaylandProgram(WaylandProgram::Gtk3Entry, QStringLiteral("typed"));
        QVERIFY(target);
        QVERIFY(typeChord({}, QStringLiteral("End")));
        QVERIFY(typeChord({}, QStringLiteral("x")));
        QVERIFY(waitUntil(
            [&] {
                const auto field = focusedAccessibleText(target->pid(), 500);
                return field && field->text == QStringLiteral("typedx");
            },
            5000));
    }
};

QTEST_GUILESS_MAIN(tst_WaylandSession)
#include "tst_wayland_session.moc"
