// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program's tones as a screen reader user meets them: a settings file from
// before offers the five built-in tones; two tones of the user's own added in Settings over
// the accessibility bus, one moved and a built-in one hidden, come up in the popup's row in
// that order; and picking one sends its instruction to the loopback endpoint, which records
// it.

#include "store/StorageManager.h"
#include "support/AtspiClient.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base

const QStringList notTones{QStringLiteral("Close"), QStringLiteral("Retry"), QStringLiteral("Copy"),
                           QStringLiteral("Replace")};

// The "tone" of the last rewrite request the endpoint heard (the version checks aside).
QString lastTone(const RewriteServer& server)
{
    const auto requests = server.requests();
    for (auto it = requests.crbegin(); it != requests.crend(); ++it)
        if (it->method == "POST")
            return QJsonDocument::fromJson(it->body)
                .object()
                .value(QLatin1String("tone"))
                .toString();
    return {};
}

int rewriteCount(const RewriteServer& server)
{
    int n = 0;
    for (const auto& r : server.requests())
        n += r.method == "POST" ? 1 : 0;
    return n;
}

} // namespace

class TestTonesEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    QTemporaryDir config;
    InstalledQuorvel quorvel;

    QString confPath() const { return config.filePath(QStringLiteral("quorvel/quorvel.conf")); }

    static bool handOver(const QString& text)
    {
        return run(QStringLiteral("gdbus"), {"call", "--session", "--dest", "app.quorvel.Quorvel",
                                             "--object-path", "/app/quorvel/Quorvel", "--method",
                                             "app.quorvel.Quorvel.humanizeSelectedText", text, ""})
            .ok();
    }

    atspi::Element find(const QString& name, const QString& role = QString())
    {
        return atspi::waitFor(quorvel.pid(), name, role, 5000);
    }

    // The pills of the popup's tone row, in their order, as a screen reader lists them.
    QStringList toneRow()
    {
        QStringList names;
        const atspi::Element app = atspi::application(quorvel.pid(), 1000);
        for (const atspi::Element& b : app.findAll(QStringLiteral("push button")))
            if (b.isShowing() && !notTones.contains(b.name()))
                names << b.name();
        return names;
    }

    // Types into the field of that name, as a user who found it with a screen reader.
    bool typeInto(const QString& field, const QString& text)
    {
        const atspi::Element e = find(field, QStringLiteral("text"));
        if (!e || !e.grabFocus() || !waitUntil([&] { return e.isFocused(); }, 5000))
            return false;
        return typeText(text) && waitUntil([&] { return e.text() == text; }, 5000);
    }

    // A popup for the text, its rewrite in; the request it sent is the last one recorded.
    std::optional<quint64> popupFor(const QString& text)
    {
        const int before = rewriteCount(server);
        quorvel.markLog();
        if (!handOver(text))
            return std::nullopt;
        const auto popup = quorvel.popupWindow();
        if (!popup || !waitUntil([&] { return rewriteCount(server) > before; }, 10000) ||
            !quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")))
            return std::nullopt;
        return popup;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("Re"), QStringLiteral("done")}));
        QVERIFY(setAccessibilityEnabled(true));
        const QString token =
            QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        // A settings file as Quorvel wrote it before it had tones: the token and the samples.
        QDir().mkpath(config.filePath(QStringLiteral("quorvel")));
        QSettings(confPath(), QSettings::IniFormat)
            .setValue(QLatin1String(StorageManager::examplesKey),
                      QStringList{QStringLiteral("Cheers, Mo")});
        QVERIFY(quorvel.start(config.path(), token));
    }

    void cleanup()
    {
        if (const auto popup = quorvel.popupWindow(0)) {
            requestClose(*popup);
            QTRY_VERIFY_WITH_TIMEOUT(quorvel.isPopupGone(*popup), 5000);
        }
    }

    void cleanupTestCase()
    {
        bool leaked = false;
        const QByteArray out = quorvel.stop(&leaked);
        if (QTest::currentTestFailed())
            qWarning().noquote() << "program output (last 4000 bytes):\n" << out.right(4000);
        QVERIFY2(!leaked, "the program's output carries the token");
    }

    void aFileFromBeforeOffersTheFive()
    {
        const auto popup = popupFor(QStringLiteral("A text to rewrite"));
        QVERIFY(popup);
        QTRY_COMPARE_WITH_TIMEOUT(
            toneRow(), (QStringList{"Natural", "Casual", "Professional", "Punchy", "Warm"}), 5000);
        QCOMPARE(lastTone(server), QStringLiteral("natural"));
        QVERIFY(!QSettings(confPath(), QSettings::IniFormat)
                     .childGroups()
                     .contains(QLatin1String(StorageManager::tonesKey)));
    }

    void tonesOfTheUsersOwn()
    {
        QVERIFY(run(QStringLiteral(QUORVEL_INSTALLED_BIN), {"--settings"}, 20000).ok());
        const auto settings =
            waitForWindow(QStringLiteral("^Quorvel — Settings$"), 10000, quorvel.pid());
        QVERIFY2(settings, "the settings window did not open");

        const QString team = QStringLiteral("Like my team writes: brief, no greetings");
        const QString customer = QStringLiteral("Plain English for a customer, no jargon");
        QVERIFY(find(QStringLiteral("Add tone"), QStringLiteral("push button")).doAction());
        QVERIFY(typeInto(QStringLiteral("Name of tone 6"), QStringLiteral("Team")));
        QVERIFY(typeInto(QStringLiteral("Instruction of tone 6"), team));
        QVERIFY(find(QStringLiteral("Add tone"), QStringLiteral("push button")).doAction());
        QVERIFY(typeInto(QStringLiteral("Name of tone 7"), QStringLiteral("Customer")));
        QVERIFY(typeInto(QStringLiteral("Instruction of tone 7"), customer));
        QVERIFY(find(QStringLiteral("Move Customer up"), QStringLiteral("push button")).doAction());
        const atspi::Element casual =
            find(QStringLiteral("Show Casual"), QStringLiteral("check box"));
        QVERIFY(casual && casual.isChecked());
        QVERIFY(casual.doAction());
        QTRY_VERIFY_WITH_TIMEOUT(!casual.isChecked(), 5000);

        // On disk, in the user's order.
        const QStringList expected{"natural", "-casual",  "professional", "punchy",
                                   "warm",    "Customer", "Team"};
        QStringList stored;
        QVERIFY(waitUntil(
            [&] {
                QSettings s(confPath(), QSettings::IniFormat);
                stored.clear();
                const int n = s.beginReadArray(QLatin1String(StorageManager::tonesKey));
                for (int i = 0; i < n; ++i) {
                    s.setArrayIndex(i);
                    stored << (s.value(QStringLiteral("visible")).toString() ==
                                       QLatin1String("false")
                                   ? QStringLiteral("-")
                                   : QString()) +
                                  s.value(QStringLiteral("tone")).toString() +
                                  s.value(QStringLiteral("name")).toString();
                }
                s.endArray();
                return stored == expected;
            },
            5000));
        QCOMPARE(stored, expected);

        // The page scrolled down to the section for its picture, by the wheel.
        const auto g = windowGeometry(*settings);
        QVERIFY(g);
        QVERIFY(xdotool({"mousemove", QString::number(g->center().x()),
                         QString::number(g->center().y())})
                    .ok());
        const atspi::Element last = find(QStringLiteral("Name of tone 7"), QStringLiteral("text"));
        QVERIFY(waitUntil(
            [&] {
                const auto at = last.screenExtents();
                if (at && at->bottom() < g->bottom() - 60)
                    return true;
                xdotool({"click", "5"});
                return false;
            },
            10000));
        QVERIFY(!screenshot(QStringLiteral("e2e-settings-tones.png"), *settings).isEmpty());
        QVERIFY(find(QStringLiteral("Done"), QStringLiteral("push button")).doAction());
        QTRY_VERIFY_WITH_TIMEOUT(!isMapped(*settings), 5000);

        // The popup's row: the tones shown, in the user's order; Casual is not among them.
        const auto popup = popupFor(QStringLiteral("We need to circle back on this."));
        QVERIFY(popup);
        QTRY_COMPARE_WITH_TIMEOUT(
            toneRow(),
            (QStringList{"Natural", "Professional", "Punchy", "Warm", "Customer", "Team"}), 5000);
        QCOMPARE(lastTone(server), QStringLiteral("natural"));
        QVERIFY(!screenshot(QStringLiteral("e2e-popup-own-tones.png"), *popup).isEmpty());

        // Picking one sends its instruction.
        for (const auto& [pill, instruction] : {std::pair{QStringLiteral("Team"), team},
                                                std::pair{QStringLiteral("Customer"), customer}}) {
            const int before = rewriteCount(server);
            quorvel.markLog();
            QVERIFY(find(pill, QStringLiteral("push button")).doAction());
            QTRY_VERIFY_WITH_TIMEOUT(rewriteCount(server) > before, 10000);
            QCOMPARE(lastTone(server), instruction);
            QVERIFY(quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed")));
            QTRY_VERIFY_WITH_TIMEOUT(find(pill, QStringLiteral("push button")).isChecked(), 5000);
        }
        QVERIFY(!screenshot(QStringLiteral("e2e-popup-own-tone-picked.png"), *popup).isEmpty());
    }
};

QTEST_MAIN(TestTonesEndToEnd)
#include "tst_tones_e2e.moc"
