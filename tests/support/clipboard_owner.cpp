// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// quorvel-test-clipboard-owner TYPE BASE64 [TYPE BASE64...]: owns the Wayland clipboard with
// every format given, prints "owning", and serves them until the selection changes hands or
// it is stopped. Tests use it where a program with several formats is needed.

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandPasteboard.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    platform::PasteboardSnapshot formats;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2)
        formats.formats.append({args[i], QByteArray::fromBase64(args[i + 1].toLatin1())});
    platform::wayland::WaylandPasteboard board(platform::wayland::Connection::open());
    if (!board.isAvailable() || formats.isEmpty())
        return 1;
    board.restore(formats);
    const qint64 ours = board.changeCount();
    std::printf("owning\n");
    std::fflush(stdout);
    // Ends once another program took the clipboard, as wl-copy does.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (board.changeCount() != ours)
            app.quit();
    });
    poll.start(200);
    return app.exec();
}
