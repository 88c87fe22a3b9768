// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TrayPresence.h"
#include "support/FakePlatform.h"

#include <QSignalSpy>
#include <QtTest>

class TestTrayPresence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The host at start and then coming and going: what Quorvel says each time.
    void saysHowToReachQuorvel_data()
    {
        const QString none = TrayPresence::noTrayLine();
        const QString back =
            QStringLiteral("✅ [Tray] A tray host is running: the icon is in the tray");
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<QList<bool>>("later");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("a tray: nothing to say") << true << QList<bool>{} << QStringList{};
        QTest::newRow("no tray: one line") << false << QList<bool>{} << QStringList{none};
        QTest::newRow("no tray, then one starts")
            << false << QList<bool>{true} << QStringList{none, back};
        QTest::newRow("the tray goes away, and comes back")
            << true << QList<bool>{false, true} << QStringList{none, back};
    }
    void saysHowToReachQuorvel()
    {
        QFETCH(bool, atStart);
        QFETCH(QList<bool>, later);
        QFETCH(QStringList, log);
        platform::FakeTrayHost host;
        host.available = atStart;
        testsupport::LogCapture capture;
        TrayPresence presence(host);
        QSignalSpy changed(&presence, &TrayPresence::availabilityChanged);
        presence.start();
        QCOMPARE(presence.isTrayAvailable(), atStart);
        for (bool now : later)
            host.set(now);
        QCOMPARE(capture.lines(), log);
        QCOMPARE(changed.size(), later.size());
        QCOMPARE(presence.isTrayAvailable(), later.isEmpty() ? atStart : later.last());
    }

    void theLineNamesBothWays()
    {
        const QString line = TrayPresence::noTrayLine();
        QVERIFY(!line.contains(QLatin1Char('\n')));
        QVERIFY(line.contains(QLatin1String("\"quorvel\"")));
        QVERIFY(line.contains(QLatin1String("\"quorvel --quit\"")));
    }
};

QTEST_GUILESS_MAIN(TestTrayPresence)
#include "tst_traypresence.moc"
