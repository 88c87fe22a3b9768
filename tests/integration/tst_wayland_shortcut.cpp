// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The global shortcut on Wayland through the desktop's own services: the GlobalShortcuts
// portal and KDE's kglobalaccel, pressed on the keyboard KWin reads.

#include "platform/wayland/KGlobalAccelShortcut.h"
#include "platform/wayland/Portal.h"
#include "platform/wayland/PortalGlobalShortcut.h"
#include "support/Polling.h"
#include "support/Wayland.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QtTest>

using namespace testsupport;
using namespace platform::wayland;

class tst_WaylandShortcut : public QObject {
    Q_OBJECT

    bool onKWin() const { return waylandCompositor() == QLatin1String("kwin"); }

    // The component names kglobalaccel knows, which is where bindings end up on KDE.
    static QStringList componentNames()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
            QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        QStringList names;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        for (const QDBusObjectPath& path :
             qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().first()))
            names << path.path().section(QLatin1Char('/'), -1);
        return names;
    }

private slots:
    void initTestCase() { REQUIRE_WAYLAND_SESSION(); }

    void portalIsOfferedWhereTheDesktopHasIt()
    {
        Portal portal;
        const int version = portal.interfaceVersion(QLatin1String(PortalGlobalShortcut::interface));
        // sway's session runs no portal with GlobalShortcuts (nor does Debian 12's wlr one).
        QCOMPARE(version > 0, onKWin());
        QCOMPARE(KGlobalAccelShortcut::isAvailable(), onKWin());
    }

    // Twice with the same token: the second run finds the binding the first one made.
    void portalShortcutFiresWhenPressed_data()
    {
        QTest::addColumn<int>("run");
        QTest::newRow("first run") << 1;
        QTest::newRow("next run, same session token") << 2;
    }
    void portalShortcutFiresWhenPressed()
    {
        if (!onKWin())
            QSKIP("no GlobalShortcuts portal in this session");
        QFETCH(int, run);
        Portal portal;
        // Not Ctrl+Alt+H: the end-to-end test's Quorvel binds that in the same session later,
        // and the desktop keeps this binding.
        ShortcutBinding binding;
        binding.preferredTrigger = QStringLiteral("CTRL+ALT+g");
        PortalGlobalShortcut shortcut(portal, QStringLiteral("quorvel_test"), binding);
        int fired = 0;
        std::optional<bool> ready;
        shortcut.start([&] { ++fired; }, [&](bool ok, const QString&) { ready = ok; });
        QVERIFY(waitUntil([&] { return ready.has_value(); }, 15000));
        QVERIFY(*ready);
        QVERIFY(!shortcut.sessionHandle().isEmpty());

        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("g")));
        QVERIFY(waitUntil([&] { return fired == 1; }, 5000));
        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("g")));
        QVERIFY(waitUntil([&] { return fired == 2; }, 5000));
        // Another chord is not ours.
        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("shift")}, QStringLiteral("g")));
        spin(300);
        QCOMPARE(fired, 2);
        QCOMPARE(componentNames().filter(QStringLiteral("quorvel_test")).size(), 1);
        Q_UNUSED(run);
    }

    void kglobalaccelShortcutFiresWhenPressed()
    {
        if (!onKWin())
            QSKIP("kglobalaccel runs inside KWin");
        // Another chord than the portal's, which holds Ctrl+Alt+H in this session.
        KGlobalAccelShortcut shortcut(Qt::CTRL | Qt::ALT | Qt::Key_J,
                                      QStringLiteral("quorveljkey"));
        int fired = 0;
        QVERIFY(shortcut.start([&] { ++fired; }));
        QCOMPARE(shortcut.activeKeys(), QList<int>{int(Qt::CTRL | Qt::ALT | Qt::Key_J)});
        QVERIFY(typeChord({QStringLiteral("ctrl"), QStringLiteral("alt")}, QStringLiteral("j")));
        QVERIFY(waitUntil([&] { return fired == 1; }, 5000));
    }

    void kglobalaccelRefusesKeysAnotherProgramHolds()
    {
        if (!onKWin())
            QSKIP("kglobalaccel runs inside KWin");
        KGlobalAccelShortcut first(Qt::CTRL | Qt::ALT | Qt::Key_K, QStringLiteral("quorvelfirst"));
        QVERIFY(first.start([] {}));
        KGlobalAccelShortcut second(Qt::CTRL | Qt::ALT | Qt::Key_K,
                                    QStringLiteral("quorvelsecond"));
        QVERIFY(!second.start([] {}));
    }
};

QTEST_GUILESS_MAIN(tst_WaylandShortcut)
#include "tst_wayland_shortcut.moc"
