// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PrivateDisplay.h"

#include "support/Polling.h"
#include "support/Windows.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtDebug>

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's headers.
#include <X11/Xlib.h>

namespace testsupport {

namespace {

bool fail(const char* what, const QByteArray& detail = {})
{
    qWarning().noquote() << "private display:" << what << QString::fromLocal8Bit(detail);
    return false;
}

// Openbox names itself on the root window before it takes on windows, and a window mapped in
// between stays unmanaged (seen with trayer's panel on a first start). Ready once a window of
// ours, mapped again until then, is on its list of clients.
bool windowManagerManages(int timeoutMs)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Window probe =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    QDeadlineTimer remap;
    const bool managed = waitUntil(
        [&] {
            if (clientWindows().contains(quint64(probe)))
                return true;
            if (remap.hasExpired()) {
                XUnmapWindow(display, probe);
                XMapWindow(display, probe);
                XFlush(display);
                remap.setRemainingTime(300);
            }
            return false;
        },
        timeoutMs);
    XDestroyWindow(display, probe);
    XCloseDisplay(display);
    return managed;
}

} // namespace

PrivateDisplay::~PrivateDisplay()
{
    stop();
}

bool PrivateDisplay::start(const QSize& size, const QList<Monitor>& monitors, int xftDpi)
{
    stop();
    m_server = std::make_unique<ChildProcess>();
    // The server picks a free display and writes its number on its standard output.
    if (!m_server->start(QStringLiteral("Xvfb"),
                         {QStringLiteral("-displayfd"), QStringLiteral("1"),
                          QStringLiteral("-screen"), QStringLiteral("0"),
                          QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                          QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                          // Keeps the monitors and resources when the last client goes.
                          QStringLiteral("-noreset")}))
        return fail("Xvfb did not start");
    static const QRegularExpression number(QStringLiteral("^(\\d+)\\n"));
    QRegularExpressionMatch match;
    if (!waitUntil(
            [&] {
                match = number.match(QString::fromLatin1(m_server->standardOutput()));
                return match.hasMatch() || !m_server->isRunning();
            },
            15000) ||
        !match.hasMatch())
        return fail("Xvfb gave no display", m_server->output());
    m_name = QLatin1Char(':') + match.captured(1);
    m_previousDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", m_name.toLocal8Bit());
    m_displaySet = true;

    // The first monitor takes the place of the one the server made of its whole screen.
    for (qsizetype i = 0; i < monitors.size(); ++i) {
        const QRect& g = monitors[i].geometry;
        // About 100 dpi of physical size; Qt's scale comes from Xft.dpi, not from this.
        const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                     .arg(g.width())
                                     .arg(g.width() / 4)
                                     .arg(g.height())
                                     .arg(g.height() / 4)
                                     .arg(g.x())
                                     .arg(g.y());
        const RunResult r = run(QStringLiteral("xrandr"),
                                {QStringLiteral("--setmonitor"), monitors[i].name, geometry,
                                 i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
        if (!r.ok())
            return fail("xrandr --setmonitor failed", r.standardError);
    }
    if (xftDpi > 0) {
        const RunResult r = run(QStringLiteral("xrdb"), {QStringLiteral("-merge")}, 10000,
                                QByteArray("Xft.dpi: ") + QByteArray::number(xftDpi) + '\n');
        if (!r.ok())
            return fail("xrdb failed", r.standardError);
    }

    m_windowManager = std::make_unique<ChildProcess>();
    if (!m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}))
        return fail("openbox did not start");
    if (!waitUntil([] { return !windowManagerName().isEmpty(); }, 15000) ||
        !windowManagerManages(15000))
        return fail("openbox did not come up", m_windowManager->output());
    return true;
}

void PrivateDisplay::stop()
{
    if (m_windowManager)
        m_windowManager->stop();
    m_windowManager.reset();
    if (m_server)
        m_server->stop();
    m_server.reset();
    if (m_displaySet) {
        qputenv("DISPLAY", m_previousDisplay);
        m_displaySet = false;
    }
    m_name.clear();
}

} // namespace testsupport
