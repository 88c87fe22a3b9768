// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed Quorvel, built with its default API base, against the installed
// quorvel-server on that address: the shortcut, the stream and Replace in a real editor, once
// with the server's demo and once with the server relaying to an OpenAI-compatible upstream.

#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

QString installedServer()
{
    return QFileInfo(QStringLiteral(QUORVEL_INSTALLED_BIN)).absolutePath() +
           QStringLiteral("/quorvel-server");
}

QString secret(const char* prefix)
{
    return QStringLiteral("%1-%2")
        .arg(QLatin1String(prefix))
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

} // namespace

class TestServerEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> config;
    InstalledQuorvel quorvel;
    std::unique_ptr<ChildProcess> server;
    QString token;
    QString upstreamKey;

    bool startServer(const QStringList& args, const QMap<QString, QString>& env = {})
    {
        server = std::make_unique<ChildProcess>();
        if (!server->start(installedServer(), args, env))
            return false;
        // Started with no flag for the address: it listens where the app's default points.
        return server->waitForOutput(QStringLiteral("listening on http://127.0.0.1:47631/v1\n"),
                                     10000);
    }

    bool startQuorvel()
    {
        return quorvel.start({.configDir = config->path(),
                              .token = token,
                              .busAlwaysOn = true,
                              .secrets = {upstreamKey}});
    }
    bool waitForLog(const QString& line) { return quorvel.waitForLog(line, 15000); }

private Q_SLOTS:
    void initTestCase() { REQUIRE_DESKTOP_SESSION(); }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = secret("tok");
        upstreamKey = secret("sk-up");
        setAccessibilityEnabled(false);
    }

    void cleanup()
    {
        const bool quorvelClean = quorvel.stopWithoutLeaking();
        const bool serverClean = !server || stopWithoutLeaking(*server, {token, upstreamKey});
        server.reset();
        config.reset();
        QVERIFY2(quorvelClean && serverClean,
                 "a program's output carries the token or the upstream key");
    }

    void shortcutStreamReplace_data()
    {
        QTest::addColumn<bool>("relay");
        QTest::addColumn<QString>("after");
        QTest::newRow("demo") << false << "hello Brave. world";
        QTest::newRow("relay to an OpenAI-compatible upstream") << true << "hello courageous world";
    }
    void shortcutStreamReplace()
    {
        QFETCH(bool, relay);
        QFETCH(QString, after);
        RewriteServer upstream;
        if (relay) {
            QVERIFY(upstream.listen());
            upstream.setScript(
                RewriteServer::tokenStream({QStringLiteral("cou"), QStringLiteral("rageous")}, 30));
            QVERIFY(startServer({QStringLiteral("--upstream"),
                                 upstream.baseUrl() + QStringLiteral("/v1"),
                                 QStringLiteral("--model"), QStringLiteral("e2e-model")},
                                {{QStringLiteral("QUORVEL_UPSTREAM_KEY"), upstreamKey}}));
        } else {
            QVERIFY(startServer({QStringLiteral("--demo-delay"), QStringLiteral("30")}));
        }
        QVERIFY(startQuorvel());
        QTRY_VERIFY_WITH_TIMEOUT(accessibilityEnabled().value_or(false), 10000);

        auto target = startGtkEntry(QStringLiteral("hello brave world"));
        QVERIFY(target);
        QVERIFY(target->selectSecondWord());
        QVERIFY(target->selectionReads(QStringLiteral("brave")));
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = waitForPopup(quorvel.pid());
        QVERIFY(popup);
        QVERIFY(waitForLog(QStringLiteral("📝 [StreamDelegate] Token received: ")));
        QVERIFY(waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(server->waitForOutput(QStringLiteral("✅ [Server] Rewrite streamed"), 5000));
        screenshot(relay ? QStringLiteral("server-e2e-relay-popup.png")
                         : QStringLiteral("server-e2e-demo-popup.png"),
                   *popup);

        quorvel.markLog();
        QVERIFY(pressUntilClosed(quorvel.pid(), *popup, PopupButton::Replace));
        QVERIFY(waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));
        QVERIFY(waitForActiveWindow(target->window()));
        QCOMPARE(
            readUntil([&] { return target->readFieldText(); }, std::optional<QString>(after), 5000),
            std::optional<QString>(after));

        if (relay) {
            QCOMPARE(upstream.requestCount(), 1);
            const auto request = upstream.requests().first();
            QVERIFY2(request.header("Authorization") == "Bearer " + upstreamKey.toUtf8(),
                     "the upstream did not get the upstream key");
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(body.value(QLatin1String("model")).toString(), QStringLiteral("e2e-model"));
            const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
            QCOMPARE(messages.last().toObject().value(QLatin1String("content")).toString(),
                     QStringLiteral("brave"));
            QVERIFY(!request.body.contains(token.toUtf8()));
        }
    }
};

QTEST_MAIN(TestServerEndToEnd)
#include "tst_server_e2e.moc"
