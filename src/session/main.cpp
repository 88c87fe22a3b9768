// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "app/ApplicationAdaptor.h"
#include "app/CommandLine.h"
#include "app/Translations.h"
#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "session/SessionPlatform.h"
#include "store/StorageManager.h"
#include "update/UpdateService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdio>
#include <malloc.h>
#include <optional>

namespace {

// One Quorvel per session: the D-Bus name is the lock. False only when another
// instance holds it; without a session bus Quorvel runs without its D-Bus entry.
bool claimServiceName()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return true;
    const auto reply = bus.interface()->registerService(
        QLatin1String(AppDelegate::serviceName), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    return !reply.isValid() || reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool hasDesktop()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// What the command line answers, in the user's language.
QString said(const char* text)
{
    return QCoreApplication::translate("CommandLine", text);
}

void say(FILE* stream, const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
}

// What needs no window of this process: help, quitting, and handing a request to the Quorvel
// that runs already. Returns the exit status, or nothing when this process is to start.
std::optional<int> answerWithoutStarting(int argc, char** argv, const QStringList& arguments)
{
    using commandline::Request;
    const commandline::Parsed parsed = commandline::parse(arguments);
    // Neither quitting nor an undo starts a Quorvel that does not run.
    if (parsed.error.isEmpty() && parsed.request != Request::Help &&
        parsed.request != Request::Quit && parsed.request != Request::Undo && hasDesktop())
        return std::nullopt;
    QCoreApplication core(argc, argv);
    translations::install(core);
    if (!parsed.error.isEmpty()) {
        // Read again for the reason in the user's language.
        say(stderr, QStringLiteral("quorvel: ") + commandline::parse(arguments).error);
        say(stderr, said(QT_TRANSLATE_NOOP("CommandLine", "Try 'quorvel --help'.")));
        return 2;
    }
    if (parsed.request == Request::Help) {
        std::fputs(qPrintable(commandline::helpText()), stdout);
        return 0;
    }
    if (commandline::isRunning())
        return commandline::forward(parsed.request);
    if (parsed.request == Request::Quit) {
        say(stdout, said(QT_TRANSLATE_NOOP("CommandLine", "Quorvel is not running.")));
        return 0;
    }
    if (parsed.request == Request::Undo) {
        say(stderr, QStringLiteral("quorvel: ") +
                        said(QT_TRANSLATE_NOOP("CommandLine",
                                               "Nothing was undone: Quorvel is not running.")));
        return 1;
    }
    say(stderr,
        said(QT_TRANSLATE_NOOP("CommandLine", "Quorvel needs a desktop session to start (neither "
                                              "DISPLAY nor WAYLAND_DISPLAY is set).")));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const auto status = answerWithoutStarting(argc, argv, arguments))
        return *status;
    const commandline::Parsed parsed = commandline::parse(arguments);

    // Native Wayland windows wherever a compositor runs (Qt 6.4 picks X11 under GNOME).
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    // Qt 6.4 reads the accessibility switch (org.a11y.Status) once, as its AT-SPI bridge
    // starts, and never again: with accessibility off at launch, Quorvel's own windows would
    // stay off the bus for a screen reader started later, and even after Quorvel turns the
    // switch on itself. The bridge always connected costs next to nothing (bench/README.md).
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvel"));
    // No display name: Qt would append it to every window title ("Quorvel — Settings —
    // Quorvel"); each window names Quorvel in its own title.
    QApplication::setDesktopFileName(QStringLiteral("app.quorvel.Quorvel"));
    // Closing windows never ends Quorvel; only "Quit Quorvel" does.
    QApplication::setQuitOnLastWindowClosed(false);
    // The user's language before any menu, window or message is made; the log lines on
    // standard output stay in English.
    translations::install(app);

    // Started again: the running Quorvel does what was asked, this one ends.
    if (commandline::isRunning())
        return commandline::forward(parsed.request);

    platform::SessionPlatform sessionPlatform;
    platform::install(sessionPlatform.platform());

    AppDelegate delegate(StorageManager::shared(), UpdateService::shared());
    new ApplicationAdaptor(&delegate, delegate, *platform::current().mainQueue);
    // The object first, then the name: a call that activated Quorvel arrives with the name.
    delegate.registerServicesProvider();
    // Another Quorvel took the name in the meantime: it does what was asked.
    if (!claimServiceName())
        return commandline::forward(parsed.request);
    platform::current().mainQueue->async([&] {
        delegate.applicationDidFinishLaunching();
        if (parsed.request == commandline::Request::Settings)
            delegate.showSettings();
        else if (parsed.request == commandline::Request::Rewrite)
            delegate.triggerHumanize();
        // What launch allocated and freed again (0.8 MB) goes back to the system instead of
        // waiting in the heap.
        platform::current().mainQueue->async([] { malloc_trim(0); });
    });
    return app.exec();
}
