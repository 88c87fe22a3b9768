// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The workspace backend against the window manager of the private desktop session: the
// frontmost application, re-activating a recorded window, opening web addresses.

#include "platform/x11/X11Workspace.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace platform;

namespace {

constexpr int kTimeoutMs = 10000;

quint64 frontmostWindow(Workspace& workspace)
{
    const auto app = workspace.frontmostApplication();
    return app ? app->windowId : 0;
}

} // namespace

class tst_X11Workspace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void frontmostApplication_data();
    void frontmostApplication();
    void noActiveWindowIsNoApplication();
    void activateBringsRecordedWindowBack();
    void windowFrameIsWhereTheWindowIs();
    void openUrlOpensOnlyWebAddresses_data();
    void openUrlOpensOnlyWebAddresses();
};

void tst_X11Workspace::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
}

void tst_X11Workspace::frontmostApplication_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<QString>("name"); // empty: its window class
    QTest::addColumn<bool>("terminal");
    QTest::newRow("xterm is a terminal") << "xterm"
                                         << "XTerm" << QString() << true;
    // Known by what they are: their process holds a pseudo-terminal master.
    QTest::newRow("termit, on no name list, is a terminal") << "termit"
                                                            << "Termit" << QString() << true;
    // Named as its desktop entry (pterm.desktop) names it.
    QTest::newRow("pterm, on no name list, is a terminal") << "pterm"
                                                           << "Pterm"
                                                           << "PuTTY Terminal Emulator" << true;
    QTest::newRow("zenity entry is not") << "zenity"
                                         << "Zenity" << QString() << false;
    QTest::newRow("Quorvel's own window") << "self" << QString() << QString() << false;
    // Tk sets no _NET_WM_PID: the server knows the client's process.
    QTest::newRow("tk window without a pid property") << "tk" << QString() << QString() << false;
}

void tst_X11Workspace::frontmostApplication()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, program);
    QFETCH(QString, wmClass);
    QFETCH(QString, name);
    QFETCH(bool, terminal);

    std::unique_ptr<testsupport::Target> target;
    std::unique_ptr<QWidget> window;
    quint64 windowId = 0;
    qint64 pid = 0;
    if (program == QLatin1String("self")) {
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        window->show();
        windowId = window->winId();
        pid = QCoreApplication::applicationPid();
        QVERIFY(testsupport::activateWindow(windowId));
    } else {
        if (program == QLatin1String("xterm"))
            target = testsupport::startTerminal();
        else if (program == QLatin1String("termit"))
            target = testsupport::startVteTerminal();
        else if (program == QLatin1String("pterm"))
            target = testsupport::startPtermTerminal();
        else if (program == QLatin1String("tk"))
            target = testsupport::startNoAccessibilityEntry("frontmost");
        else
            target = testsupport::startGtkEntry("frontmost");
        QVERIFY(target);
        windowId = target->window();
        pid = target->pid();
    }

    X11Workspace workspace;
    QTRY_COMPARE_WITH_TIMEOUT(frontmostWindow(workspace), windowId, kTimeoutMs);
    const auto app = workspace.frontmostApplication();
    QVERIFY(app);
    QCOMPARE(app->pid, pid);
    if (!wmClass.isEmpty())
        QCOMPARE(app->wmClass, wmClass);
    QVERIFY(!app->wmClass.isEmpty());
    QCOMPARE(app->localizedName, name.isEmpty() ? app->wmClass : name);
    QCOMPARE(app->isTerminal, terminal);
    if (program == QLatin1String("termit") || program == QLatin1String("pterm"))
        QVERIFY2(!X11Workspace::isTerminalClass(app->wmClass),
                 "the name list knows this terminal: it proves nothing here");
}

void tst_X11Workspace::noActiveWindowIsNoApplication()
{
    REQUIRE_DESKTOP_SESSION();
    X11Workspace workspace;
    {
        auto target = testsupport::startGtkEntry("closing");
        QVERIFY(target);
        QTRY_VERIFY_WITH_TIMEOUT(workspace.frontmostApplication(), kTimeoutMs);
        target->process().stop();
    }
    // Openbox leaves _NET_ACTIVE_WINDOW naming the destroyed window.
    QTRY_VERIFY_WITH_TIMEOUT(!workspace.frontmostApplication(), kTimeoutMs);
}

void tst_X11Workspace::activateBringsRecordedWindowBack()
{
    REQUIRE_DESKTOP_SESSION();
    X11Workspace workspace;
    auto first = testsupport::startGtkEntry("first");
    QVERIFY(first);
    QTRY_COMPARE_WITH_TIMEOUT(frontmostWindow(workspace), first->window(), kTimeoutMs);
    const auto recorded = workspace.frontmostApplication();
    QVERIFY(recorded);

    auto second = testsupport::startGtkEntry("second");
    QVERIFY(second);
    QTRY_COMPARE_WITH_TIMEOUT(frontmostWindow(workspace), second->window(), kTimeoutMs);

    workspace.activate(*recorded);
    QTRY_COMPARE_WITH_TIMEOUT(frontmostWindow(workspace), first->window(), kTimeoutMs);

    // A window that is gone: nothing happens, quietly.
    const RunningApplication gone = *recorded;
    first->process().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!testsupport::windowExists(gone.windowId), kTimeoutMs);
    QVERIFY(testsupport::activateWindow(second->window()));
    workspace.activate(gone);
    QCOMPARE(frontmostWindow(workspace), second->window());
}

// The frame of the window in front, as the desktop shows it: the client area and the window
// manager's decoration around it, wherever the window is moved; nothing once it is gone.
void tst_X11Workspace::windowFrameIsWhereTheWindowIs()
{
    REQUIRE_DESKTOP_SESSION();
    X11Workspace workspace;
    auto target = testsupport::startGtkEntry("framed");
    QVERIFY(target);
    QTRY_COMPARE_WITH_TIMEOUT(frontmostWindow(workspace), target->window(), kTimeoutMs);
    const auto app = workspace.frontmostApplication();
    QVERIFY(app);

    // Openbox's decoration, as xprop reads it: "_NET_FRAME_EXTENTS(CARDINAL) = l, r, t, b".
    const testsupport::RunResult extents = testsupport::run(
        QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(target->window()),
                                  QStringLiteral("_NET_FRAME_EXTENTS")});
    QVERIFY(extents.ok());
    const QList<QByteArray> sides = extents.standardOutput.split('=').value(1).trimmed().split(',');
    QCOMPARE(sides.size(), 4);
    const QMargins decoration(sides[0].trimmed().toInt(), sides[2].trimmed().toInt(),
                              sides[1].trimmed().toInt(), sides[3].trimmed().toInt());
    QVERIFY(decoration.top() > 0); // a title bar

    for (const QPoint to : {QPoint(100, 80), QPoint(700, 420)}) {
        QVERIFY(
            testsupport::xdotool({QStringLiteral("windowmove"), QString::number(target->window()),
                                  QString::number(to.x()), QString::number(to.y())})
                .ok());
        std::optional<QRect> client;
        QTRY_VERIFY_WITH_TIMEOUT((client = testsupport::windowGeometry(target->window())) &&
                                     (client->topLeft() - to).manhattanLength() < 60,
                                 kTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(workspace.windowFrame(*app),
                                  std::optional(client->marginsAdded(decoration)), kTimeoutMs);
    }

    target->process().stop();
    QTRY_VERIFY_WITH_TIMEOUT(!testsupport::windowExists(app->windowId), kTimeoutMs);
    QCOMPARE(workspace.windowFrame(*app), std::nullopt);
}

void tst_X11Workspace::openUrlOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QUrl("https://quorvel.example/download/1.2.dmg") << true;
    QTest::newRow("http") << QUrl("http://quorvel.example/download") << true;
    QTest::newRow("a local file") << QUrl("file:///usr/bin/xterm") << false;
    QTest::newRow("another program's scheme") << QUrl("x-scheme-handler:run") << false;
}

void tst_X11Workspace::openUrlOpensOnlyWebAddresses()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QUrl, url);
    QFETCH(bool, opened);

    // The desktop's opener, replaced by one that only writes down what it was given.
    static QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("opened.txt"));
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    if (!QFile::exists(opener)) {
        QFile script(opener);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened.txt\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }
    auto openedUrls = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    };

    X11Workspace workspace;
    workspace.openUrl(url);
    // A web address after it: once that one arrives, the first had its chance.
    static int marker = 0;
    const QUrl after(QStringLiteral("https://quorvel.example/after/%1").arg(++marker));
    workspace.openUrl(after);
    QTRY_VERIFY_WITH_TIMEOUT(openedUrls().contains(after.toString()), kTimeoutMs);
    QCOMPARE(openedUrls().contains(url.toString()), opened);
}

QTEST_MAIN(tst_X11Workspace)
#include "tst_x11_workspace.moc"
