// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Tray-host detection against real hosts in the private desktop session: Debian's trayer as
// the XEmbed system tray, and Debian's status-notifier-watcher with this process registered
// as the StatusNotifierItem host (as a panel registers itself).

#include "platform/tray/LinuxTrayHost.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QtTest>

using namespace testsupport;

namespace {

const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");

bool nameOwned(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

} // namespace

class TestTrayHost : public QObject {
    Q_OBJECT

    // What the host's change handler reported, in order.
    QList<bool> changes;

    std::unique_ptr<ChildProcess> startTrayer()
    {
        auto trayer = std::make_unique<ChildProcess>();
        if (!trayer->start(QStringLiteral("trayer"),
                           {"--edge", "top", "--align", "right", "--widthtype", "request",
                            "--height", "24", "--SetDockType", "true"}))
            return nullptr;
        return trayer;
    }
    std::unique_ptr<ChildProcess> startWatcher()
    {
        auto watcher = std::make_unique<ChildProcess>();
        if (!watcher->start(QStringLiteral("status-notifier-watcher"), {}))
            return nullptr;
        QDeadlineTimer deadline(10000);
        while (!nameOwned(watcherName) && !deadline.hasExpired())
            QTest::qWait(20);
        return nameOwned(watcherName) ? std::move(watcher) : nullptr;
    }
    // This process as a StatusNotifierItem host: what a panel does when it starts.
    bool registerAsHost()
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName,
            QStringLiteral("RegisterStatusNotifierHost"));
        call << QDBusConnection::sessionBus().baseService();
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() ==
               QDBusMessage::ReplyMessage;
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_DESKTOP_SESSION(); }
    void init() { changes.clear(); }

    void noHostInTheBareSession()
    {
        QVERIFY(!nameOwned(watcherName));
        platform::LinuxTrayHost host;
        QVERIFY(!host.hasXEmbedTray());
        QVERIFY(!host.hasStatusNotifierHost());
        QVERIFY(!host.isAvailable());
    }

    // Each kind of host, started after Quorvel began to watch, then gone again.
    void hostsComeAndGo_data()
    {
        QTest::addColumn<bool>("xembed");
        QTest::newRow("XEmbed system tray (trayer)") << true;
        QTest::newRow("StatusNotifierItem host") << false;
    }
    void hostsComeAndGo()
    {
        QFETCH(bool, xembed);
        platform::LinuxTrayHost host;
        host.setChangeHandler([this](bool available) { changes.append(available); });
        QVERIFY(!host.isAvailable());

        std::unique_ptr<ChildProcess> hostProcess;
        if (xembed) {
            hostProcess = startTrayer();
            QVERIFY(hostProcess);
        } else {
            hostProcess = startWatcher();
            QVERIFY(hostProcess);
            // A watcher alone shows nothing: no host has registered with it yet.
            QVERIFY(!host.hasStatusNotifierHost());
            QVERIFY(!host.isAvailable());
            QVERIFY(registerAsHost());
        }
        QTRY_COMPARE_WITH_TIMEOUT(changes, QList<bool>{true}, 10000);
        QVERIFY(host.isAvailable());
        QCOMPARE(host.hasXEmbedTray(), xembed);
        QCOMPARE(host.hasStatusNotifierHost(), !xembed);

        hostProcess->stop();
        QTRY_COMPARE_WITH_TIMEOUT(changes, (QList<bool>{true, false}), 10000);
        QVERIFY(!host.isAvailable());
    }

    // A host running before Quorvel looks: available at once, and no change to report.
    void hostAlreadyRunning()
    {
        auto trayer = startTrayer();
        QVERIFY(trayer);
        platform::LinuxTrayHost probe;
        QTRY_VERIFY_WITH_TIMEOUT(probe.hasXEmbedTray(), 10000);

        platform::LinuxTrayHost host;
        host.setChangeHandler([this](bool available) { changes.append(available); });
        QVERIFY(host.isAvailable());
        trayer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(changes, QList<bool>{false}, 10000);
    }
};

QTEST_MAIN(TestTrayHost)
#include "tst_trayhost.moc"
