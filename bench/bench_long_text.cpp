// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// A selection of a given length handed to the installed program's D-Bus entry: the time
// until its popup is on screen, and the program's resident memory (now and at its peak).
// Run inside the private desktop session:
//   scripts/session.sh run -- build/bench/bench_long_text build/stage/bin/quorvel [CHARS...]
// Each length gets a fresh process, so each peak is its own.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

namespace {

// VmRSS and VmHWM of a process, in MiB.
std::pair<double, double> memoryOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    double rss = 0, hwm = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "VmRSS:")
            rss = parts[1].toDouble() / 1024;
        else if (parts[0] == "VmHWM:")
            hwm = parts[1].toDouble() / 1024;
    }
    return {rss, hwm};
}

bool popupMapped(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                  QStringLiteral("^Quorvel$")});
    search.waitForFinished(5000);
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

template <class Done> bool waitUntil(Done done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    return true;
}

void measure(const QString& program, qsizetype length)
{
    QTemporaryDir config;
    QDir().mkpath(config.filePath(QStringLiteral("quorvel")));
    QFile conf(config.filePath(QStringLiteral("quorvel/quorvel.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write("[General]\napi_key=bench-token\n");
    conf.close();

    QProcess quorvel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    quorvel.setProcessEnvironment(env);
    quorvel.setProcessChannelMode(QProcess::MergedChannels);
    quorvel.start(program, {});
    QByteArray out;
    if (!waitUntil(
            [&] {
                out += quorvel.readAll();
                return out.contains("examples.isEmpty");
            },
            20000)) {
        std::printf("%10lld  the program did not start\n", (long long)length);
        return;
    }
    const qint64 pid = quorvel.processId();
    const auto [idleRss, idlePeak] = memoryOf(pid);

    QString text;
    text.reserve(length);
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog. ");
    while (text.size() < length)
        text += line;
    text.truncate(length);

    QElapsedTimer clock;
    clock.start();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("app.quorvel.Quorvel"), QStringLiteral("/app/quorvel/Quorvel"),
        QStringLiteral("app.quorvel.Quorvel"), QStringLiteral("humanizeSelectedText"));
    call << text << QString();
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, 60000);
    text.clear();
    text.squeeze();
    const bool shown = waitUntil([&] { return popupMapped(pid); }, 60000);
    const qint64 toPopup = clock.elapsed();
    // Let the popup settle before reading memory.
    waitUntil([&] { return clock.elapsed() > toPopup + 1000; }, 5000);
    const auto [rss, peak] = memoryOf(pid);
    quorvel.terminate();
    quorvel.waitForFinished(5000);
    if (!shown) {
        std::printf("%10lld  no popup within 60 s\n", (long long)length);
        return;
    }
    std::printf("%10lld  popup %6lld ms   RSS idle %7.1f MiB   with popup %7.1f MiB   peak %7.1f "
                "MiB\n",
                (long long)length, (long long)toPopup, idleRss, rss, peak);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_long_text PATH/TO/quorvel [CHARACTERS...]\n");
        return 2;
    }
    QList<qsizetype> lengths;
    for (int i = 2; i < args.size(); ++i)
        lengths << args[i].toLongLong();
    if (lengths.isEmpty())
        lengths = {1024, 100 * 1024, 1024 * 1024, 16 * 1024 * 1024, 32 * 1024 * 1024};
    std::printf("characters  time to popup, resident memory of the program\n");
    for (qsizetype length : lengths)
        measure(args[1], length);
    return 0;
}
