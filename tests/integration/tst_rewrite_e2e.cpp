// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program's rewrite road from the D-Bus entry to the popup, in the private
// desktop session, against the loopback endpoint: selections of any length, and replies that
// end early.

#include "platform/http/HttpCommon.h"
#include "popup/PopupViewModel.h"
#include "store/StorageManager.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base

} // namespace

Q_DECLARE_METATYPE(RewriteServer::Script)

class TestRewriteEndToEnd : public QObject {
    Q_OBJECT

    RewriteServer server;
    std::unique_ptr<QTemporaryDir> config;
    QString token;
    InstalledQuorvel quorvel;

    bool startQuorvel() { return quorvel.start({.configDir = config->path(), .token = token}); }
    void stopQuorvel()
    {
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
    }
    bool waitForLog(const QString& line) { return quorvel.waitForLog(line); }
    bool logHas(const QString& line) const
    {
        return QString::fromUtf8(quorvel.logSinceMark()).contains(line);
    }

    // Hands the text to the D-Bus entry as another program would; the reply comes at once.
    bool sendThroughDBus(const QString& text)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("app.quorvel.Quorvel"), QStringLiteral("/app/quorvel/Quorvel"),
            QStringLiteral("app.quorvel.Quorvel"), QStringLiteral("humanizeSelectedText"));
        call << text << QString();
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 30000);
        const QDeadlineTimer deadline(30000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QTest::qWait(10);
        return pending.isFinished() && !pending.isError();
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    }
    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("Re"), QStringLiteral("written")}));
        QVERIFY(startQuorvel());
    }
    void cleanup()
    {
        stopQuorvel();
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
    }

    // A selection of any length opens the popup; one longer than the limit is not sent, and
    // the popup says why. (How fast and how much memory: bench/long_text.sh.)
    void selectionOfAnyLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        QTest::newRow("at the limit: sent whole") << PopupViewModel::maxTextLength << true;
        QTest::newRow("one over the limit: refused") << PopupViewModel::maxTextLength + 1 << false;
        QTest::newRow("16 Mi characters: refused") << 16 * 1024 * 1024 << false;
    }
    void selectionOfAnyLength()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        QString text;
        text.reserve(length);
        const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
        while (text.size() < length)
            text += line;
        text.truncate(length);
        const int before = server.requestCount();
        QVERIFY(sendThroughDBus(text));
        const auto popup = waitForWindow(QStringLiteral("^Quorvel$"), 20000, quorvel.pid());
        QVERIFY(popup);
        if (sent) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 20000);
            QVERIFY(contentOf(server.requests().constLast()) ==
                    QStringLiteral("Rewrite this in my voice:\n\n") + text);
            QVERIFY(waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
            return;
        }
        QVERIFY(waitForLog(QStringLiteral("❌ [PopupView] Text too long to send: more than ")));
        screenshot(QStringLiteral("e2e-popup-too-long-%1.png").arg(length), *popup);
        // The popup is up and answering: nothing was sent, and the program keeps running.
        QVERIFY(waitForActiveWindow(*popup));
        QCOMPARE(server.requestCount(), before);
        QVERIFY(quorvel.isRunning());
    }

    // A reply whose connection closes between two chunks, or inside one, ends as an error;
    // it never passes for a complete rewrite.
    void replyCutShort_data()
    {
        QTest::addColumn<RewriteServer::Script>("script");
        QTest::newRow("closed between two chunks") << RewriteServer::cutAfter({"Half", " a"});
        QTest::newRow("closed inside a chunk") << RewriteServer::dropAfter({"Half", " a"});
    }
    void replyCutShort()
    {
        QFETCH(RewriteServer::Script, script);
        server.setScript(script);
        QVERIFY(sendThroughDBus(QStringLiteral("Some text to rewrite")));
        QVERIFY(waitForWindow(QStringLiteral("^Quorvel$"), 20000, quorvel.pid()));
        QVERIFY(waitForLog(QStringLiteral("❌ [StreamDelegate] Network error: ") +
                           platform::http::cutShortDescription()));
        QVERIFY(logHas(QStringLiteral("📝 [StreamDelegate] Token received:  a")));
        QVERIFY(!logHas(QStringLiteral("Stream completed successfully")));
    }
};

QTEST_MAIN(TestRewriteEndToEnd)
#include "tst_rewrite_e2e.moc"
