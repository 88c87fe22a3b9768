// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Round after round of shortcut, streamed rewrite and Replace in one real editor (mousepad),
// with an image and a text on the clipboard. After every round the editor holds exactly the
// expected text and the clipboard both formats byte for byte; over the rounds the program's
// open file descriptors and X windows do not grow. Resident memory is measured and printed
// (bench/soak.sh runs 100 rounds and holds it to its budget).
//
// QUORVEL_SOAK_ROUNDS sets the number of rounds (5 when unset, as in the test command).

#include "support/Desktop.h"
#include "support/InstalledQuorvel.h"
#include "support/RewriteServer.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace testsupport;

namespace {

constexpr quint16 apiPort = 47631; // the test build's API base
const QString prompt = QStringLiteral("Rewrite this in my voice:\n\n");

QByteArray imageBytes()
{
    QImage image(64, 48, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { REQUIRE_DESKTOP_SESSION(); }
    void roundsInOneEditor();
};

void TestSoak::roundsInOneEditor()
{
    const int rounds = qMax(1, qEnvironmentVariableIntValue("QUORVEL_SOAK_ROUNDS") > 0
                                   ? qEnvironmentVariableIntValue("QUORVEL_SOAK_ROUNDS")
                                   : 5);
    RewriteServer server;
    QVERIFY2(server.listen(apiPort), "the loopback rewrite endpoint could not listen");
    QTemporaryDir config;
    const QString token =
        QStringLiteral("sk-soak-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
    InstalledQuorvel quorvel;
    auto stopQuorvel = qScopeGuard([&] {
        QVERIFY2(quorvel.stopWithoutLeaking(4000), "the program's output carries the token");
    });
    setAccessibilityEnabled(false);
    QVERIFY(quorvel.start(config.path(), token));
    QTRY_VERIFY_WITH_TIMEOUT(accessibilityEnabled().value_or(false), 10000);

    auto editor = startEditor(QStringLiteral("hello brave world"));
    QVERIFY(editor);
    const QByteArray png = imageBytes();
    const QByteArray text = QStringLiteral("the user's own text, ünïcode 👍").toUtf8();
    QVERIFY(
        setClipboard({{QStringLiteral("image/png"), png}, {QStringLiteral("text/plain"), text}}));

    QString lastWord = QStringLiteral("world");
    ProcessFootprint first;
    ProcessFootprint last;
    for (int round = 1; round <= rounds; ++round) {
        const QString word = QStringLiteral("word%1").arg(round);
        server.setScript(
            RewriteServer::tokenStream({QStringLiteral("word"), QString::number(round)}, 5));
        QVERIFY(editor->activate());
        QVERIFY(key(QStringLiteral("ctrl+End ctrl+shift+Left")));
        QVERIFY(editor->selectionReads(lastWord));

        const int before = server.requestCount();
        quorvel.markLog();
        QVERIFY(key(QStringLiteral("ctrl+alt+h")));
        const auto popup = quorvel.popupWindow();
        QVERIFY(popup);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount() > before, 10000);
        QCOMPARE(contentOf(server.requests().at(before)), prompt + lastWord);
        QVERIFY(
            quorvel.waitForLog(QStringLiteral("✅ [StreamDelegate] Stream completed successfully")));
        QVERIFY(quorvel.pressUntilClosed(*popup, PopupButton::Replace));
        QVERIFY(quorvel.waitForLog(QStringLiteral("🔄 [PopupView] Replace result: true")));

        const QString expected = QStringLiteral("hello brave ") + word;
        QCOMPARE(readUntil([&] { return editor->readFieldText(); },
                           std::optional<QString>(expected), 5000),
                 std::optional<QString>(expected));
        QCOMPARE(clipboardBytes(QStringLiteral("image/png")), std::optional<QByteArray>(png));
        QCOMPARE(clipboardBytes(QStringLiteral("text/plain")), std::optional<QByteArray>(text));
        lastWord = word;

        last = footprintOf(quorvel.pid());
        // The first round loads what every later one reuses (the views, the transport).
        if (round == 1)
            first = last;
    }

    // Qt's shared thread pool starts workers as work comes and lets them go after 30 s idle;
    // each holds one descriptor (its event notifier) while it lives. Those come and go with
    // the pool's size, not with the rounds.
    const int firstHeld = first.fileDescriptors - first.pooledThreads;
    const int lastHeld = last.fileDescriptors - last.pooledThreads;
    const qint64 growth = last.residentKiB - first.residentKiB;
    std::printf("soak: %d rounds; resident memory %lld KiB after the first, %lld KiB after the "
                "last (%+lld KiB); file descriptors %d -> %d (%d -> %d pooled worker threads); "
                "X windows %d -> %d\n",
                rounds, qint64(first.residentKiB), qint64(last.residentKiB), qint64(growth),
                first.fileDescriptors, last.fileDescriptors, first.pooledThreads,
                last.pooledThreads, first.xWindows, last.xWindows);
    std::fflush(stdout);
    QVERIFY(first.fileDescriptors > 0 && first.xWindows > 0);
    QVERIFY2(lastHeld <= firstHeld, "open file descriptors grew");
    QVERIFY2(last.xWindows <= first.xWindows, "X windows grew");
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
