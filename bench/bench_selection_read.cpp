// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// How long one selection read blocks the main thread when clipboard owners are slow: the
// program that held the clipboard before (its formats are saved first) and the frontmost
// program that answers the synthetic copy. Real backends, inside the private desktop session:
//   scripts/session.sh run -- build-bench/bench/bench_selection_read [rounds [-v]]
// Prints, per case, the longest and the median block in milliseconds and what was read.

#include "accessibility/AccessibilityHelper.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "session/LinuxPlatform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Case {
    const char* name;
    int previousOwnerDelayMs; // per format of the clipboard held before
    int copierDelayMs;        // per conversion of the copied text; -1 never
};

const Case cases[] = {
    {"prompt owners", 0, 0},
    {"previous owner 700 ms per format (4 formats)", 700, 0},
    {"copier answers 400 ms late", 0, 400},
    {"copier answers 1.9 s late", 0, 1900},
    {"copier never answers", 0, -1},
    {"both slow", 700, -1},
};

bool waitForLine(QProcess& process, const char* line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process.canReadLine() && process.readLine().trimmed() == line)
            return true;
        process.waitForReadyRead(50);
    }
    return false;
}

bool waitForFrontmost(qint64 pid, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const auto app = platform::current().workspace->frontmostApplication();
        if (app && app->pid == pid)
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(2000))
        process.kill();
    process.waitForFinished(2000);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool verbose = argc > 2 && qstrcmp(argv[2], "-v") == 0;
    platform::LinuxPlatform linuxPlatform;
    platform::install(linuxPlatform.platform());

    std::printf("%-48s %10s %10s  %s\n", "case", "max ms", "median ms", "read");
    for (const Case& c : cases) {
        std::vector<double> blocks;
        QString read;
        for (int round = 0; round < rounds; ++round) {
            QProcess previous;
            previous.start(
                QStringLiteral(QUORVEL_CLIPBOARD_FIXTURE),
                {QStringLiteral("own"), QStringLiteral("--delay-ms"),
                 QString::number(c.previousOwnerDelayMs), QStringLiteral("UTF8_STRING=old text"),
                 QStringLiteral("text/plain=old text"), QStringLiteral("text/html=<b>old</b>"),
                 QStringLiteral("application/x-bench=opaque")});
            QProcess copier;
            copier.start(QStringLiteral(QUORVEL_CLIPBOARD_FIXTURE),
                         {QStringLiteral("copier"), QStringLiteral("--title"),
                          QStringLiteral("bench-copier"), QStringLiteral("--delay-ms"),
                          QString::number(c.copierDelayMs), QStringLiteral("the selection")});
            if (!waitForLine(previous, "ready", 5000) || !waitForLine(copier, "ready", 5000) ||
                !waitForFrontmost(copier.processId(), 5000)) {
                std::fprintf(stderr, "fixtures did not start\n");
                return 1;
            }
            QElapsedTimer timer;
            timer.start();
            const auto text = AccessibilityHelper::selectedText();
            blocks.push_back(double(timer.nsecsElapsed()) / 1e6);
            read = text ? *text : QStringLiteral("(nothing)");
            if (verbose)
                std::printf("  round %d: %.0f ms, %s\n", round + 1, blocks.back(),
                            qPrintable(read));
            stop(copier);
            stop(previous);
        }
        std::sort(blocks.begin(), blocks.end());
        std::printf("%-48s %10.0f %10.0f  %s\n", c.name, blocks.back(), blocks[blocks.size() / 2],
                    qPrintable(read));
        std::fflush(stdout);
    }
    return 0;
}
