// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The data-control clipboard backend against a real compositor (sway, KWin) and real
// clipboard programs (wl-clipboard): what others copied, what Quorvel puts there, and every
// format put back byte for byte.

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandPasteboard.h"
#include "support/Clipboard.h"
#include "support/Polling.h"
#include "support/Processes.h"
#include "support/Wayland.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtTest>

using namespace testsupport;
using platform::PasteboardSnapshot;
using platform::wayland::Connection;
using platform::wayland::WaylandPasteboard;

namespace {

using Formats = QList<std::pair<QString, QByteArray>>;

// A small PNG that is not text in any encoding (NULs, high bytes).

} // namespace

class tst_WaylandPasteboard : public QObject {
    Q_OBJECT

    std::shared_ptr<Connection> m_connection;
    std::unique_ptr<WaylandPasteboard> m_board;
    QString m_compositor;

private slots:
    void initTestCase()
    {
        REQUIRE_WAYLAND_SESSION();
        m_compositor = waylandCompositor();
        m_connection = Connection::open();
        QVERIFY(m_connection);
        m_board = std::make_unique<WaylandPasteboard>(m_connection);
        QVERIFY2(m_board->isAvailable(), "the compositor offers no data-control protocol");
        // Both compositors of Debian 12 have the wlroots protocol, at version 2.
        QCOMPARE(m_board->protocolName(), QStringLiteral("wlr-data-control-v1 version 2"));
    }

    void readsWhatAnotherProgramCopied_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii, utf-8 type") << "text/plain;charset=utf-8"
                                           << "hello quorvel";
        QTest::newRow("non-ascii, plain type") << "text/plain"
                                               << "héllo 😀 wörld";
        QTest::newRow("X11 program's type") << "UTF8_STRING"
                                            << "from xwayland";
        QTest::newRow("a mebibyte")
            << "text/plain;charset=utf-8" << QString(1024 * 1024, QLatin1Char('q'));
    }
    void readsWhatAnotherProgramCopied()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        const qint64 before = m_board->changeCount();
        auto copy = waylandCopy(text.toUtf8(), type);
        QVERIFY(copy);
        QVERIFY(waitUntil([&] { return m_board->changeCount() > before; }, 5000));
        QCOMPARE(m_board->text(), std::optional<QString>(text));
    }

    void othersPasteWhatQuorvelSets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("transient");
        QTest::newRow("kept") << "quorvel wrote this" << false;
        QTest::newRow("transient, non-ascii") << "réécrit 😀" << true;
    }
    void othersPasteWhatQuorvelSets()
    {
        QFETCH(QString, text);
        QFETCH(bool, transient);
        m_board->setText(text, transient);
        QCOMPARE(m_board->text(), std::optional<QString>(text));
        QCOMPARE(waylandPaste(QStringLiteral("text/plain;charset=utf-8")),
                 std::optional<QByteArray>(text.toUtf8()));
        const QStringList types = waylandPasteTypes();
        QVERIFY(types.contains(QStringLiteral("UTF8_STRING")));
        QCOMPARE(types.contains(QStringLiteral("x-kde-passwordManagerHint")), transient);
        if (transient)
            QCOMPARE(waylandPaste(QStringLiteral("x-kde-passwordManagerHint")),
                     std::optional<QByteArray>("secret"));
    }

    void snapshotPutsEveryFormatBackByteForByte_data()
    {
        QTest::addColumn<Formats>("formats");
        QTest::newRow("an image") << Formats{{QStringLiteral("image/png"), pngBytes(24, false)}};
        QTest::newRow("text with a NUL inside")
            << Formats{{QStringLiteral("text/plain"), QByteArray("a\0b", 3)}};
        QTest::newRow("rich text beside plain text and a file list")
            << Formats{{QStringLiteral("text/html"), QByteArray("<b>bold</b> text")},
                       {QStringLiteral("text/plain;charset=utf-8"), QByteArray("bold text")},
                       {QStringLiteral("text/uri-list"), QByteArray("file:///tmp/a%20b\r\n")},
                       {QStringLiteral("image/png"), pngBytes(24, false)}};
    }
    void snapshotPutsEveryFormatBackByteForByte()
    {
        QFETCH(Formats, formats);
        const qint64 before = m_board->changeCount();
        // wl-copy for one format; several at once need a program that offers them together.
        auto owner = formats.size() == 1
                         ? waylandCopy(formats.first().second, formats.first().first)
                         : ownClipboard(formats);
        QVERIFY(owner);
        QVERIFY(waitUntil([&] { return m_board->changeCount() > before; }, 5000));

        const PasteboardSnapshot saved = m_board->snapshot();
        QVERIFY(saved.complete);
        for (const auto& [type, bytes] : formats) {
            const auto it = std::find_if(saved.formats.cbegin(), saved.formats.cend(),
                                         [&](const auto& f) { return f.first == type; });
            QVERIFY2(it != saved.formats.cend(), qPrintable(type));
            QCOMPARE(it->second, bytes);
        }

        m_board->setText(QStringLiteral("the rewrite, for a moment"), true);
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")),
                 std::optional<QByteArray>("the rewrite, for a moment"));
        m_board->restore(saved);
        for (const auto& [type, bytes] : formats)
            QCOMPARE(waylandPaste(type), std::optional<QByteArray>(bytes));
        QVERIFY(!waylandPasteTypes().contains(QStringLiteral("x-kde-passwordManagerHint")));
    }

    void snapshotOfItsOwnContentsAnswersAtOnce()
    {
        m_board->setText(QStringLiteral("ours"));
        QDeadlineTimer deadline(500);
        const PasteboardSnapshot saved = m_board->snapshot();
        QVERIFY(!deadline.hasExpired());
        auto copy = waylandCopy("theirs", QStringLiteral("text/plain"));
        QVERIFY(waitUntil([&] { return m_board->text() == QStringLiteral("theirs"); }, 5000));
        m_board->restore(saved);
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::optional<QByteArray>("ours"));
    }

    // The copy road polls the counter with the main thread asleep between polls.
    void changeCountMovesWhileTheEventLoopIsBlocked()
    {
        const qint64 before = m_board->changeCount();
        QProcess copy;
        copy.start(QStringLiteral("wl-copy"),
                   {QStringLiteral("--foreground"), QStringLiteral("copied meanwhile")});
        QVERIFY(copy.waitForStarted());
        QDeadlineTimer deadline(5000);
        while (m_board->changeCount() == before && !deadline.hasExpired())
            QThread::msleep(20);
        QVERIFY(m_board->changeCount() > before);
        QCOMPARE(m_board->text(), std::optional<QString>(QStringLiteral("copied meanwhile")));
        copy.terminate();
        copy.waitForFinished(3000);
    }

    void clearLeavesNothingToPaste()
    {
        m_board->setText(QStringLiteral("gone soon"));
        m_board->clear();
        QCOMPARE(m_board->text(), std::nullopt);
        QCOMPARE(waylandPaste(QStringLiteral("text/plain")), std::nullopt);
        QVERIFY(m_board->snapshot().isEmpty());
    }

    void primarySelectionIsReadApart()
    {
        auto clipboard = waylandCopy("on the clipboard", QStringLiteral("text/plain"));
        auto primary = waylandCopy("highlighted", QStringLiteral("text/plain"), true);
        QVERIFY(clipboard && primary);
        if (m_compositor == QLatin1String("kwin")) {
            // KWin 5.27 has no primary selection at all: nothing, and at once.
            QDeadlineTimer deadline(1000);
            QCOMPARE(m_board->primaryText(), std::nullopt);
            QVERIFY(!deadline.hasExpired());
        } else {
            QVERIFY(waitUntil(
                [&] { return m_board->primaryText() == QStringLiteral("highlighted"); }, 5000));
        }
        QVERIFY(
            waitUntil([&] { return m_board->text() == QStringLiteral("on the clipboard"); }, 5000));
    }
};

QTEST_GUILESS_MAIN(tst_WaylandPasteboard)
#include "tst_wayland_pasteboard.moc"
