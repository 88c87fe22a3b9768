// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "util/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// The log as a program that redirects Quorvel's output sees it: this test runs itself as a
// child with standard output on a pipe, lets it log and then end in each way a process can
// end, and reads what reached the pipe.

namespace {

constexpr int lineCount = 200;

QString lineText(int i)
{
    return QStringLiteral("📦 [Child] line %1 with some text after it").arg(i);
}

// Every other line as UTF-8 bytes: both ways keep one order.
void logAll()
{
    for (int i = 0; i < lineCount; ++i) {
        if (i % 2 == 0) {
            util::logLine(lineText(i));
        } else {
            const QByteArray bytes = lineText(i).toUtf8();
            util::logLine(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        }
    }
}

// Busy, without returning to an event loop, so only the way out can flush.
[[noreturn]] void spinForever()
{
    std::fprintf(stderr, "ready\n");
    std::fflush(stderr);
    for (;;)
        ::pause();
}

int runChild(const QByteArray& mode, int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (mode == "abort") {
        logAll();
        std::abort();
    }
    if (mode == "segv") {
        logAll();
        std::raise(SIGSEGV);
    }
    if (mode == "exit") {
        logAll();
        std::exit(3);
    }
    if (mode == "sigterm") {
        logAll();
        spinForever();
    }
    if (mode == "idle") {
        // Lines logged from inside the event loop reach the pipe once the loop goes idle,
        // while the process keeps running.
        QTimer::singleShot(0, [] { logAll(); });
        return app.exec();
    }
    if (mode == "steady") {
        // A line every 50 ms and never idle: they still come out at least once a second.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; clock.elapsed() < 20000; ++i) {
            util::logLine(lineText(i));
            ::usleep(50 * 1000);
        }
        return 0;
    }
    return 2;
}

} // namespace

class TestLog : public QObject {
    Q_OBJECT

private:
    static QProcess* startChild(const QString& mode)
    {
        auto* child = new QProcess;
        child->setProgram(QCoreApplication::applicationFilePath());
        child->setArguments({QStringLiteral("--child=") + mode});
        child->start();
        return child;
    }

    static QStringList expectedLines()
    {
        QStringList lines;
        for (int i = 0; i < lineCount; ++i)
            lines << lineText(i);
        return lines;
    }

    static QStringList linesOf(const QByteArray& out)
    {
        QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private Q_SLOTS:
    void everyLineSurvivesTheWayOut_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("killed");
        QTest::newRow("abort") << "abort" << false;
        QTest::newRow("segmentation fault") << "segv" << false;
        QTest::newRow("exit() outside the event loop") << "exit" << false;
        QTest::newRow("terminated by a signal") << "sigterm" << true;
    }

    void everyLineSurvivesTheWayOut()
    {
        QFETCH(QString, mode);
        QFETCH(bool, killed);
#if defined(__SANITIZE_ADDRESS__)
        if (mode == QLatin1String("segv"))
            QSKIP("AddressSanitizer owns the segmentation fault handler");
#endif
        std::unique_ptr<QProcess> child(startChild(mode));
        QVERIFY(child->waitForStarted());
        if (killed) {
            QByteArray err;
            QTRY_VERIFY_WITH_TIMEOUT((err += child->readAllStandardError(), err.contains("ready")),
                                     10000);
            child->terminate();
        }
        QVERIFY(child->waitForFinished(10000));
        QCOMPARE(linesOf(child->readAllStandardOutput()), expectedLines());
    }

    void linesArriveWhenTheLoopGoesIdle()
    {
        std::unique_ptr<QProcess> child(startChild(QStringLiteral("idle")));
        QVERIFY(child->waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(
            (out += child->readAllStandardOutput(), linesOf(out).size() >= lineCount), 10000);
        QCOMPARE(child->state(), QProcess::Running);
        QCOMPARE(linesOf(out), expectedLines());
        child->kill();
        child->waitForFinished();
    }

    // Excerpts count user-perceived characters, at the same cost for a text of any length.
    void excerptCountsCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter than the count") << "abc" << 50 << "abc...";
        QTest::newRow("120 characters give 50")
            << QString(120, QLatin1Char('x')) << 50 << QString(50, QLatin1Char('x')) + "...";
        QTest::newRow("emoji with a skin tone count once")
            << QStringLiteral("👍🏽👍🏽👍🏽") << 2
            << QStringLiteral("👍🏽👍🏽...");
        QTest::newRow("a combining mark joins the last ASCII character counted")
            << QStringLiteral("abce\u0301f") << 4 << QStringLiteral("abce\u0301...");
        QTest::newRow("CR LF counts once")
            << QStringLiteral("a\r\nbc") << 2 << QStringLiteral("a\r\n...");
        const QString longCluster = QStringLiteral("a") + QString(3000, QChar(0x0301));
        QTest::newRow("a cluster longer than any window stays whole")
            << longCluster + QStringLiteral("b") << 1 << longCluster + QStringLiteral("...");
        QTest::newRow("exactly the count")
            << QString(50, QLatin1Char('z')) << 50 << QString(50, QLatin1Char('z')) + "...";
        QTest::newRow("fewer bytes than the count, combining marks")
            << QStringLiteral("e\u0301e\u0301") << 50 << QStringLiteral("e\u0301e\u0301...");
        QTest::newRow("CR among the first eight")
            << QStringLiteral("ab\r\ncdefghijklmnop") << 4 << QStringLiteral("ab\r\nc...");
        QTest::newRow("non-ASCII after sixteen ASCII")
            << QString(16, QLatin1Char('a')) + QStringLiteral("é") + QString(20, QLatin1Char('b'))
            << 18 << QString(16, QLatin1Char('a')) + QStringLiteral("éb...");
        QTest::newRow("16 Mi characters") << QString(16 * 1024 * 1024, QLatin1Char('y')) << 50
                                          << QString(50, QLatin1Char('y')) + "...";
    }
    void excerptCountsCharacters()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(util::excerpt(text, count), expected);
        // The same on UTF-8, after whatever is already in the output.
        const QByteArray utf8 = text.toUtf8();
        std::string out = "> ";
        util::appendExcerpt(out, std::string_view(utf8.constData(), std::size_t(utf8.size())),
                            count);
        QCOMPARE(QByteArray::fromStdString(out), "> " + expected.toUtf8());
    }

    // Tests read the log through the sink: it sees each line as logged, both ways.
    void theSinkSeesEveryLine()
    {
        QStringList seen;
        util::setLogSink([&seen](const QString& line) { seen << line; });
        const QStringList lines{QStringLiteral("📦 text line"),
                                QStringLiteral("\uFEFFbyte order mark first"),
                                QStringLiteral("bytes: é € 😀"), QString()};
        util::logLine(lines[0]);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray bytes = lines[i].toUtf8();
            util::logLine(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        }
        util::setLogSink({});
        QCOMPARE(seen, lines);
    }

    void aSteadyTrickleStillComesOut()
    {
        std::unique_ptr<QProcess> child(startChild(QStringLiteral("steady")));
        QVERIFY(child->waitForStarted());
        QByteArray out;
        // The child logs for 20 s; its first lines must arrive long before it ends.
        QTRY_VERIFY_WITH_TIMEOUT((out += child->readAllStandardOutput(), !out.isEmpty()), 10000);
        QCOMPARE(child->state(), QProcess::Running);
        QCOMPARE(linesOf(out).first(), lineText(0));
        child->kill();
        child->waitForFinished();
    }
};

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg.startsWith("--child="))
            return runChild(arg.mid(8), argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log.moc"
