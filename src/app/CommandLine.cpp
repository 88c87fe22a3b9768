// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include "app/AppDelegate.h"
#include "app/ApplicationAdaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>
#include <cstdio>

namespace commandline {

namespace {

// A Quorvel that has just taken its name registers its objects a moment later.
constexpr int answerWithinMs = 5000;
constexpr int callTimeoutMs = 3000;

// What the command line answers, in the user's language once the translation is in.
QString said(const char* text)
{
    return QCoreApplication::translate("CommandLine", text);
}

void say(FILE* stream, const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

bool notReadyYet(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

QDBusMessage callRunning(const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(AppDelegate::serviceName), QLatin1String(AppDelegate::servicePath),
        QStringLiteral("org.freedesktop.Application"), method);
    call.setArguments(arguments);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDeadlineTimer deadline(answerWithinMs);
    for (;;) {
        QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage || !notReadyYet(reply) ||
            deadline.hasExpired())
            return reply;
        QThread::msleep(50);
    }
}

} // namespace

Parsed parse(const QStringList& arguments)
{
    Parsed parsed;
    if (arguments.isEmpty())
        return parsed;
    if (arguments.size() > 1) {
        parsed.error = said(QT_TRANSLATE_NOOP("CommandLine", "one option at most"));
        return parsed;
    }
    const QString& option = arguments.first();
    if (option == QLatin1String("--settings"))
        parsed.request = Request::Settings;
    else if (option == QLatin1String("--rewrite"))
        parsed.request = Request::Rewrite;
    else if (option == QLatin1String("--undo"))
        parsed.request = Request::Undo;
    else if (option == QLatin1String("--quit"))
        parsed.request = Request::Quit;
    else if (option == QLatin1String("--help") || option == QLatin1String("-h"))
        parsed.request = Request::Help;
    else
        parsed.error = said(QT_TRANSLATE_NOOP("CommandLine", "unknown option '%1'")).arg(option);
    return parsed;
}

QString helpText()
{
    return said(QT_TRANSLATE_NOOP(
        "CommandLine",
        "Usage: quorvel [--settings | --rewrite | --undo | --quit | --help]\n"
        "\n"
        "Quorvel rewrites the text you select in your own voice: select text anywhere\n"
        "and press Ctrl+Alt+H. It lives in the tray; started again, it shows its window.\n"
        "\n"
        "Options:\n"
        "  --settings  Open the Settings window (of the running Quorvel, or start one)\n"
        "  --rewrite   Rewrite the selected text, as Ctrl+Alt+H does (for desktops where\n"
        "              you bind the shortcut to this command yourself)\n"
        "  --undo      Put back the original text of the last Replace, within a minute of\n"
        "              it, as the tray menu's \"Undo Replace in ...\" does\n"
        "  --quit      Quit the running Quorvel\n"
        "  -h, --help  Show this help\n"));
}

bool isRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() &&
           bus.interface()->isServiceRegistered(QLatin1String(AppDelegate::serviceName));
}

int forward(Request request)
{
    QDBusMessage reply;
    switch (request) {
    case Request::Start:
        reply = callRunning(QStringLiteral("Activate"), {QVariantMap()});
        break;
    case Request::Settings:
        reply = callRunning(QStringLiteral("ActivateAction"),
                            {QString::fromLatin1(ApplicationAdaptor::settingsAction),
                             QVariantList(), QVariantMap()});
        break;
    case Request::Rewrite:
        reply = callRunning(QStringLiteral("ActivateAction"),
                            {QString::fromLatin1(ApplicationAdaptor::rewriteAction), QVariantList(),
                             QVariantMap()});
        break;
    case Request::Undo:
        reply = callRunning(
            QStringLiteral("ActivateAction"),
            {QString::fromLatin1(ApplicationAdaptor::undoAction), QVariantList(), QVariantMap()});
        break;
    case Request::Quit:
        reply = callRunning(
            QStringLiteral("ActivateAction"),
            {QString::fromLatin1(ApplicationAdaptor::quitAction), QVariantList(), QVariantMap()});
        break;
    case Request::Help:
        return 0;
    }
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QLatin1String(ApplicationAdaptor::nothingToUndoError)) {
        say(stderr, QStringLiteral("quorvel: ") + reply.errorMessage());
        return 1;
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        say(stderr,
            QStringLiteral("quorvel: ") +
                said(QT_TRANSLATE_NOOP("CommandLine", "the running Quorvel did not answer (%1)"))
                    .arg(reply.errorMessage().isEmpty() ? reply.errorName()
                                                        : reply.errorMessage()));
        return 1;
    }
    if (request == Request::Quit) {
        // Done only once it has really ended.
        QDeadlineTimer deadline(answerWithinMs);
        while (isRunning()) {
            if (deadline.hasExpired()) {
                say(stderr,
                    QStringLiteral("quorvel: ") +
                        said(QT_TRANSLATE_NOOP("CommandLine", "the running Quorvel did not quit")));
                return 1;
            }
            QThread::msleep(20);
        }
    } else if (request == Request::Start) {
        say(stdout, said(QT_TRANSLATE_NOOP("CommandLine", "Quorvel is already running in this "
                                                          "session: its window is shown.")));
    }
    return 0;
}

} // namespace commandline
