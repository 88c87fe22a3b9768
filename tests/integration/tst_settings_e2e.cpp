// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The installed program with a real tray host in the private desktop session: the icon in
// the tray, its menu, the settings window and the update alert, driven over the
// accessibility bus by the names a screen reader reads, with the version endpoint on
// loopback; and without a tray, what a real notification server is told and what Settings
// offers instead of the menu.

#include "app/TrayPresence.h"
#include "store/StorageManager.h"
#include "support/AtspiClient.h"
#include "support/BlockingKeyring.h"
#include "support/Desktop.h"
#include "support/KeyringSession.h"
#include "support/LoopbackServer.h"
#include "support/NotificationServer.h"
#include "support/TestSupport.h"
#include "support/TrayHost.h"
#include "support/TrayMenu.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's headers.
#include <X11/Xlib.h>

using namespace testsupport;

namespace {

// A request to the window manager about a window, as EWMH has them: a client message to the
// root window.
bool askWindowManager(quint64 window, const char* message, std::initializer_list<long> data)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    int i = 0;
    for (const long value : data)
        event.xclient.data.l[i++] = value;
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(display);
    return sent;
}

// What a title bar's close button does: asks the window manager to close the window
// (_NET_CLOSE_WINDOW), which sends the program WM_DELETE_WINDOW.
bool closeLikeTheTitleBar(quint64 window)
{
    // source 2: a pager, on the user's behalf
    return askWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
}

// What a program's request to add a state to its window does (source 1: an application).
bool addWindowState(quint64 window, const char* state)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const long atom = long(XInternAtom(display, state, False));
    XCloseDisplay(display);
    return askWindowManager(window, "_NET_WM_STATE", {1 /* _NET_WM_STATE_ADD */, atom, 0, 1});
}

// The port the test build's API base points at.
constexpr quint16 apiPort = 47631;

QByteArray release(const QString& version)
{
    return QStringLiteral(R"({"success":true,"data":{"current_version":"%1",)"
                          R"("download_url":"https://quorvel.app/download/%1",)"
                          R"("release_notes":"Calmer tray icon; faster popups.",)"
                          R"("force_update":false,"minimum_supported_version":"0.1.0"}})")
        .arg(version)
        .toUtf8();
}

const QStringList menuEntries{QStringLiteral("Rewrite as me  Ctrl+Alt+H"),
                              QStringLiteral("Check for Updates…"), QStringLiteral("Settings…"),
                              QStringLiteral("Quit Quorvel")};

} // namespace

class TestSettingsEndToEnd : public QObject {
    Q_OBJECT

    LoopbackServer server;
    TrayHost tray;
    std::unique_ptr<QTemporaryDir> config;
    std::unique_ptr<QTemporaryDir> bin; // a stand-in browser on the program's PATH
    QString token;
    std::unique_ptr<ChildProcess> quorvel;

    QString confPath() const { return config->filePath(QStringLiteral("quorvel/quorvel.conf")); }
    QString openedPath() const { return bin->filePath(QStringLiteral("opened.txt")); }

    bool startQuorvel(const QStringList& samples = {}, const QMap<QString, QString>& env = {})
    {
        QDir().mkpath(config->filePath(QStringLiteral("quorvel")));
        {
            QSettings s(confPath(), QSettings::IniFormat);
            // The old plain key: the program moves it into the keyring at start.
            s.setValue(QLatin1String(StorageManager::legacyApiKeyKey), token);
            s.setValue(QLatin1String(StorageManager::examplesKey), samples);
        }
        quorvel = std::make_unique<ChildProcess>();
        const QString path = bin->path() + QLatin1Char(':') + qEnvironmentVariable("PATH");
        QMap<QString, QString> environment = env;
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
        environment.insert(QStringLiteral("PATH"), path);
        if (!quorvel->start(QStringLiteral(QUORVEL_INSTALLED_BIN), {}, environment))
            return false;
        return quorvel->waitForOutput(QStringLiteral("StorageManager.shared.examples.isEmpty"),
                                      20000);
    }
    void stopQuorvel()
    {
        if (!quorvel)
            return;
        const bool clean = stopWithoutLeaking(*quorvel, token);
        quorvel.reset();
        QVERIFY2(clean, "the program's output carries the token");
    }
    bool waitForLog(const QString& line, int timeoutMs = 10000)
    {
        return quorvel->waitForOutput(line, timeoutMs);
    }

    atspi::Element openMenu() { return openTrayMenu(tray, quorvel->pid()); }
    static QStringList entryNames(const atspi::Element& menu) { return trayMenuEntries(menu); }
    bool choose(const QString& entry, const QString& screenshotName = QString())
    {
        return chooseFromTrayMenu(tray, quorvel->pid(), entry, screenshotName);
    }
    std::optional<quint64> settingsWindow(int timeoutMs = 10000)
    {
        return waitForWindow(QStringLiteral("^Quorvel — Settings$"), timeoutMs, quorvel->pid());
    }
    // Top-level windows of the program the user can see (the tray icon lives in the tray).
    QStringList mappedWindows()
    {
        QStringList names;
        const RunResult r = run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST"});
        const QString list = QString::fromLatin1(r.standardOutput).section(QLatin1Char('#'), 1);
        for (QString id : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const quint64 window = id.trimmed().toULongLong(nullptr, 16);
            if (windowPid(window) == quorvel->pid() && isMapped(window))
                names << windowName(window);
        }
        return names;
    }
    QStringList netWmState(quint64 window)
    {
        const RunResult r =
            run(QStringLiteral("xprop"), {"-id", QString::number(window), "_NET_WM_STATE"});
        return QString::fromLatin1(r.standardOutput)
            .section(QLatin1Char('='), 1)
            .trimmed()
            .split(QLatin1Char(','), Qt::SkipEmptyParts)
            .replaceInStrings(QStringLiteral(" "), QString());
    }
    QVariant onDisk(const char* key)
    {
        QSettings s(confPath(), QSettings::IniFormat);
        return s.value(QLatin1String(key));
    }

    // The names of what takes the keyboard focus after the keys are pressed, as a screen
    // reader hears them, until one matches (or none does in time); the last is the match.
    QStringList focusAfter(atspi::EventWatch& focus, const QString& keys,
                           const std::function<bool(const QString&)>& match)
    {
        const qsizetype seen = focus.events().size();
        key(keys);
        QStringList names;
        waitUntil(
            [&] {
                const QList<atspi::EventWatch::Event> events = focus.events();
                names.clear();
                for (qsizetype i = seen; i < events.size(); ++i)
                    if (events.at(i).pid == quorvel->pid() && events.at(i).detail1 == 1) {
                        names << events.at(i).source.name();
                        if (match(names.last()))
                            return true;
                    }
                return false;
            },
            5000);
        return names;
    }
    // What takes the focus next after the keys: the first named control.
    QString nextFocus(atspi::EventWatch& focus, const QString& keys)
    {
        const QStringList names =
            focusAfter(focus, keys, [](const QString& name) { return !name.isEmpty(); });
        return names.isEmpty() ? QString() : names.last();
    }
    // Tab until the control of that name has the focus, a page's worth of stops at most.
    bool tabTo(atspi::EventWatch& focus, const QString& name)
    {
        for (int i = 0; i < 30; ++i)
            if (nextFocus(focus, QStringLiteral("Tab")) == name)
                return true;
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_DESKTOP_SESSION();
        QVERIFY2(server.listen(apiPort), "the loopback version endpoint could not listen");
    }

    void init()
    {
        config = std::make_unique<QTemporaryDir>();
        bin = std::make_unique<QTemporaryDir>();
        token = QStringLiteral("sk-test-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("0.0.1"))));
        // A screen reader's session: the accessibility bus is on before the program starts
        // (Qt 6.4 reads the switch once, when the program starts).
        QVERIFY(setAccessibilityEnabled(true));
        // The browser: records what it was asked to open.
        const QString browser = bin->filePath(QStringLiteral("xdg-open"));
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + openedPath().toUtf8() + "\"\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    }

    void cleanup()
    {
        stopQuorvel();
        tray.stop();
        BlockingKeyring().remove(QLatin1String(StorageManager::credentialAccount));
        config.reset();
        bin.reset();
    }

    void trayMenuOpensTheSettingsWindow()
    {
        QVERIFY(tray.start());
        QVERIFY(startQuorvel());
        const auto icon = tray.waitForIcon(quorvel->pid());
        QVERIFY2(icon, "no icon of Quorvel's in the tray");
        QVERIFY(!screenshot(QStringLiteral("tray-icon")).isEmpty());
        // The mark stands out from the panel behind it (trayer's is light grey): the darkest
        // or lightest pixel of the icon's window against its corners, where the panel shows.
        int contrast = 0;
        waitUntil(
            [&] {
                const QImage shot(screenshot(QStringLiteral("tray-icon-close"), *icon));
                if (shot.width() < 2 || shot.height() < 2)
                    return false;
                const int panel = shot.pixelColor(0, 0).lightness();
                contrast = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        contrast = qMax(contrast, qAbs(shot.pixelColor(x, y).lightness() - panel));
                return contrast >= 100;
            },
            5000);
        QVERIFY2(contrast >= 100, qPrintable(QString::number(contrast)));
        // Its picture is the program's own, there before any window brought in the views.
        QVERIFY2(!quorvel->output().contains("No Icon set") &&
                     !quorvel->output().contains("Cannot open file ':/qt/qml/Quorvel/icons/"),
                 quorvel->output().constData());

        const atspi::Element menu = openMenu();
        QVERIFY2(menu, "the tray menu did not open");
        QCOMPARE(entryNames(menu), menuEntries);
        QVERIFY(!screenshot(QStringLiteral("tray-menu")).isEmpty());
        QVERIFY(menu.find(QStringLiteral("Settings…"), QStringLiteral("menu item")).doAction());

        const auto window = settingsWindow();
        QVERIFY2(window, "the settings window did not open");
        QCOMPARE(mappedWindows(), QStringList{"Quorvel — Settings"});
        QVERIFY(!netWmState(*window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        const auto g = windowGeometry(*window);
        QVERIFY(g);
        QCOMPARE(g->size(), QSize(480, 580));
        QVERIFY(!screenshot(QStringLiteral("settings-window"), *window).isEmpty());

        // The token field tells assistive tools what it is, never what it holds: not when
        // asked, not in the events of a paste.
        {
            atspi::EventWatch textEvents(QStringLiteral("object:text-changed"));
            const QString pasted =
                QStringLiteral("sk-pasted-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            // Another program owns the clipboard: this process blocks in each call over the bus.
            auto owner = serveClipboard(pasted.toUtf8());
            QVERIFY(owner);
            const atspi::Element paste = atspi::waitFor(
                quorvel->pid(), QStringLiteral("Paste token"), QStringLiteral("push button"));
            QVERIFY(paste.doAction());
            const atspi::Element field =
                atspi::waitFor(quorvel->pid(), QStringLiteral("API token"));
            QVERIFY2(field, "the token field has no accessible name");
            QCOMPARE(field.role(), QStringLiteral("password text"));
            QTRY_COMPARE_WITH_TIMEOUT(field.text().size(), pasted.size(), 5000);
            QVERIFY2(field.text() != pasted, "the field hands out the token");
            QTest::qWait(300);
            for (const auto& e : textEvents.events())
                QVERIFY2(!e.text.contains(QStringLiteral("sk-")), "a text event carries the token");
            // The edit is still announced, as the mask the user sees.
            QVERIFY(textEvents.waitFor(quorvel->pid(), [&](const atspi::EventWatch::Event& e) {
                return e.source.name() == QLatin1String("API token") &&
                       e.text == QString(pasted.size(), QChar(u'•'));
            }));
            // Back to the token the program was started with.
            owner = serveClipboard(token.toUtf8());
            QVERIFY(paste.doAction());
            QTRY_COMPARE_WITH_TIMEOUT(field.text().size(), token.size(), 5000);

            // Copy: the token on the clipboard, marked secret for clipboard managers.
            QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Copy token"),
                                   QStringLiteral("push button"))
                        .doAction());
            // Quorvel answers at once: its own text fields no longer hold its main thread in a
            // wait for the clipboard that thread serves.
            QVERIFY(clipboardTargets(3000).contains(QStringLiteral("x-kde-passwordManagerHint")));
            QVERIFY2(clipboardBytes(QStringLiteral("UTF8_STRING")) == token.toUtf8(),
                     "the clipboard holds another text than the token");
            QCOMPARE(clipboardBytes(QStringLiteral("x-kde-passwordManagerHint")),
                     std::optional<QByteArray>("secret"));
        }

        // Add a sample and type into it, as a screen reader user would: by names.
        const atspi::Element add = atspi::waitFor(quorvel->pid(), QStringLiteral("Add sample"),
                                                  QStringLiteral("push button"));
        QVERIFY(add);
        QVERIFY(add.doAction());
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::examplesKey).toString(), QString(), 5000);
        const atspi::Element editor = atspi::waitFor(
            quorvel->pid(), QStringLiteral("Writing sample 1"), QStringLiteral("text"));
        QVERIFY(editor);
        QVERIFY(editor.grabFocus());
        QTRY_VERIFY(editor.isFocused());
        QVERIFY(typeText(QStringLiteral("Typed in the session")));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::examplesKey).toString(),
                                  QStringLiteral("Typed in the session"), 5000);
        QCOMPARE(editor.text(), QStringLiteral("Typed in the session"));

        // Ctrl+V takes what Quorvel itself holds on the clipboard (the token, copied above).
        QVERIFY(typeText(QStringLiteral(" ")));
        QVERIFY(key(QStringLiteral("ctrl+v")));
        const QString withPaste = QStringLiteral("Typed in the session ") + token;
        QVERIFY(waitUntil(
            [&] { return onDisk(StorageManager::examplesKey).toString() == withPaste; }, 5000));

        // Moved by the user, then closed.
        const QPoint moved = g->topLeft() + QPoint(-150, 60);
        QVERIFY(xdotool({"windowmove", QString::number(*window), QString::number(moved.x()),
                         QString::number(moved.y())})
                    .ok());
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(*window)->topLeft(), moved, 5000);
        QVERIFY(closeLikeTheTitleBar(*window));
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);
        // Back in the tray alone: the hidden window keeps no task bar entry for its next showing.
        QTRY_VERIFY_WITH_TIMEOUT(
            netWmState(*window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), 5000);

        // The same window comes back where it was left.
        QVERIFY(choose(QStringLiteral("Settings…")));
        const auto again = settingsWindow();
        QVERIFY(again);
        QCOMPARE(*again, *window);
        QTRY_VERIFY_WITH_TIMEOUT(
            !netWmState(*again).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(*again)->topLeft(), moved, 5000);
        QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Writing sample 1")).text() ==
                withPaste);

        // "Done" closes it as well.
        QVERIFY(
            atspi::waitFor(quorvel->pid(), QStringLiteral("Done"), QStringLiteral("push button"))
                .doAction());
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);
    }

    // Settings with the keyboard alone, as a keyboard or screen reader user goes down the
    // page: Tab reaches every control in reading order, each focus announced on the
    // accessibility bus; each control used (a sample added, written and removed, the switch
    // flipped, a check started, Done); Escape closes the window as Done does; a sample
    // editor's context menu pastes what another program copied.
    void keyboardAlone()
    {
        QVERIFY(!TrayHost::trayOwned());
        QDir().mkpath(config->filePath(QStringLiteral("quorvel")));
        QSettings(confPath(), QSettings::IniFormat)
            .setValue(QLatin1String(StorageManager::lastVersionCheckKey),
                      QDateTime::currentDateTimeUtc().addSecs(-60)); // no check at launch
        const QString first = QStringLiteral("My first sample.");
        QVERIFY(startQuorvel({first}));
        atspi::EventWatch focus(QStringLiteral("object:state-changed:focused"));
        auto openSettings = [&]() -> std::optional<quint64> {
            if (!run(QStringLiteral(QUORVEL_INSTALLED_BIN), {"--settings"}, 20000).ok())
                return std::nullopt;
            const auto window = settingsWindow();
            if (!window || !waitForActiveWindow(*window))
                return std::nullopt;
            return window;
        };
        auto window = openSettings();
        QVERIFY2(window, "the settings window did not open, or has no focus");

        // The tones: each one's arrows (none up from the first, none down from the last) and
        // its switch, then "Add tone".
        QStringList toneStops;
        for (const char* tone : {"Natural", "Casual", "Professional", "Punchy", "Warm"}) {
            if (qstrcmp(tone, "Natural") != 0)
                toneStops << QStringLiteral("Move %1 up").arg(QLatin1String(tone));
            if (qstrcmp(tone, "Warm") != 0)
                toneStops << QStringLiteral("Move %1 down").arg(QLatin1String(tone));
            toneStops << QStringLiteral("Show %1").arg(QLatin1String(tone));
        }
        const QStringList order =
            QStringList{"API token",        "Paste token",     "Copy token",
                        "Writing sample 1", "Remove sample 1", "Add sample"}
            << toneStops
            << QStringList{"Add tone", "Check for updates automatically", "Check for Updates",
                           "Change…",
                           // No tray in this session: Settings is the way to quit.
                           "Quit Quorvel", "Done"};
        QStringList reached;
        for (int i = 0; i < order.size(); ++i) {
            reached << nextFocus(focus, QStringLiteral("Tab"));
            if (reached.last() == QLatin1String("Writing sample 1") ||
                reached.last() == QLatin1String("Show Casual") ||
                reached.last() == QLatin1String("Check for updates automatically"))
                screenshot(QStringLiteral("e2e-settings-focus-%1")
                               .arg(reached.last().toLower().replace(' ', '-')),
                           *window);
        }
        QCOMPARE(reached, order);
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), order.first()); // round again
        QCOMPARE(nextFocus(focus, QStringLiteral("shift+Tab")), order.last());

        // A sample added takes the focus; written, then removed.
        QVERIFY(tabTo(focus, QStringLiteral("Add sample")));
        QCOMPARE(nextFocus(focus, QStringLiteral("space")), QStringLiteral("Writing sample 2"));
        const QString written = QStringLiteral("Written with the keys alone.");
        QVERIFY(typeText(written));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::examplesKey).toStringList(),
                                  (QStringList{first, written}), 5000);
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Remove sample 2"));
        QCOMPARE(nextFocus(focus, QStringLiteral("Return")), QStringLiteral("Add sample"));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::examplesKey).toStringList(),
                                  QStringList{first}, 5000);

        // The switch flipped; a check started.
        QVERIFY(tabTo(focus, QStringLiteral("Check for updates automatically")));
        QVERIFY(key(QStringLiteral("space")));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::updateCheckEnabledKey).toString(),
                                  QStringLiteral("false"), 5000);
        QVERIFY(key(QStringLiteral("space")));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::updateCheckEnabledKey).toString(),
                                  QStringLiteral("true"), 5000);
        QCOMPARE(nextFocus(focus, QStringLiteral("Tab")), QStringLiteral("Check for Updates"));
        const int before = server.requestCount();
        QVERIFY(key(QStringLiteral("space")));
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), before + 1, 5000);
        QVERIFY(waitForLog(QStringLiteral("🔍 Version check - Current: ")));
        QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Check for Updates"),
                               QStringLiteral("push button")));

        // Done, from the keyboard.
        QVERIFY(tabTo(focus, QStringLiteral("Done")));
        screenshot(QStringLiteral("e2e-settings-focus-done"), *window);
        QVERIFY(key(QStringLiteral("space")));
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);

        // Escape closes it as Done does.
        window = openSettings();
        QVERIFY(window);
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);

        // The context menu of a sample editor, from the Menu key: Paste takes what another
        // program holds on the clipboard.
        window = openSettings();
        QVERIFY(window);
        const QString copied = QStringLiteral(" And a line another program copied.");
        auto owner = serveClipboard(copied.toUtf8());
        QVERIFY(owner);
        QVERIFY(tabTo(focus, QStringLiteral("Writing sample 1")));
        QVERIFY(key(QStringLiteral("ctrl+End")));
        // Nothing typed, nothing selected: Paste is the first entry that applies.
        const QStringList heard = focusAfter(focus, QStringLiteral("Menu"), [](const QString& n) {
            return n == QLatin1String("Paste");
        });
        QVERIFY2(!heard.isEmpty() && heard.last() == QLatin1String("Paste"),
                 qPrintable(heard.join(QLatin1String(", "))));
        const atspi::Element entry = atspi::waitFor(quorvel->pid(), QStringLiteral("Select All"),
                                                    QStringLiteral("menu item"));
        QVERIFY2(entry, "the menu's entries are not on the accessibility bus");
        screenshot(QStringLiteral("e2e-settings-context-menu"), *window);
        QCOMPARE(nextFocus(focus, QStringLiteral("Return")), QStringLiteral("Writing sample 1"));
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(StorageManager::examplesKey).toStringList(),
                                  QStringList{first + copied}, 5000);
        QCOMPARE(atspi::waitFor(quorvel->pid(), QStringLiteral("Writing sample 1")).text(),
                 first + copied);
        QVERIFY(key(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);
    }

    void trayStartedAfterTheProgram()
    {
        QVERIFY(!TrayHost::trayOwned());
        QVERIFY(startQuorvel());
        QVERIFY(tray.start());
        QVERIFY2(tray.waitForIcon(quorvel->pid()), "the icon did not dock in a tray started later");
        QCOMPARE(entryNames(openMenu()), menuEntries);
    }

    // Without a tray the icon is nowhere to click: starting Quorvel again opens the
    // running one's settings, whose "Quit Quorvel" is the way to quit there.
    void secondStartOpensSettingsWithoutATray()
    {
        QVERIFY(!TrayHost::trayOwned());
        QVERIFY(startQuorvel());
        QVERIFY(waitForLog(TrayPresence::noTrayLine()));
        QVERIFY(mappedWindows().isEmpty());
        const RunResult second = run(QStringLiteral(QUORVEL_INSTALLED_BIN), {}, 20000);
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 0);
        const auto window = settingsWindow();
        QVERIFY2(window, "the second start did not open the settings window");
        QCOMPARE(mappedWindows(), QStringList{"Quorvel — Settings"});
        QVERIFY(waitForAccessible(quorvel->pid(), QStringLiteral("push button"),
                                  QStringLiteral("Quit Quorvel")));
        QVERIFY(!screenshot(QStringLiteral("settings-window-without-tray"), *window).isEmpty());
        QVERIFY(pressAccessibleButton(quorvel->pid(), QStringLiteral("Quit Quorvel")));
        QVERIFY2(quorvel->waitForFinished(10000), "Quit Quorvel in Settings did not end Quorvel");
        QCOMPARE(quorvel->exitStatus(), QProcess::NormalExit);
        QCOMPARE(quorvel->exitCode(), 0);
    }

    // A release found by the daily check while no tray shows the menu: a notification tells
    // it, beside the one saying that Quorvel runs; its action opens Settings with the release.
    void updateFoundWithoutATray()
    {
        QVERIFY(!TrayHost::trayOwned());
        QVERIFY2(NotificationServer::isInstalled(), "dunst is missing (scripts/deps.sh test)");
        NotificationServer notifications;
        QVERIFY(notifications.start());
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("99.0"))));
        QVERIFY(startQuorvel());
        QVERIFY(waitForLog(QStringLiteral("✅ Update available!")));
        QVERIFY2(notifications.waitForDisplayed(2), "no notification tells the release");
        QVERIFY(!screenshot(QStringLiteral("update-notification")).isEmpty());
        QVERIFY(notifications.invokeDefault());
        const auto window = settingsWindow();
        QVERIFY2(window, "the notification's action did not open Settings");
        QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Update Available: v99.0")));
        QVERIFY(notifications.closeAll());
        QMap<QString, QString> said; // summary -> body
        for (const NotificationServer::Shown& shown : notifications.history())
            said.insert(shown.summary, shown.body);
        QCOMPARE(said.keys(), (QStringList{"Quorvel is running", "Update Available"}));
        QCOMPARE(
            said.value(QStringLiteral("Update Available")),
            QStringLiteral("Version 99.0 is now available.\nCalmer tray icon; faster popups."));
    }

    // Beside a tray nothing needs telling: the icon shows that Quorvel runs, the menu shows
    // the release, and Settings leaves quitting to the menu.
    void nothingToNotifyBesideATray()
    {
        QVERIFY2(NotificationServer::isInstalled(), "dunst is missing (scripts/deps.sh test)");
        NotificationServer notifications;
        QVERIFY(notifications.start());
        QVERIFY(tray.start());
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("99.0"))));
        QVERIFY(startQuorvel());
        QVERIFY(tray.waitForIcon(quorvel->pid()));
        QVERIFY(waitForLog(QStringLiteral("✅ Update available!")));
        QVERIFY(choose(QStringLiteral("Settings…")));
        QVERIFY(settingsWindow());
        QVERIFY(waitForAccessible(quorvel->pid(), QStringLiteral("push button"),
                                  QStringLiteral("Done")));
        QVERIFY(!waitForAccessible(quorvel->pid(), QStringLiteral("push button"),
                                   QStringLiteral("Quit Quorvel"), 0));
        // Long after the start settled and the release was found: nothing was said.
        QVERIFY(!waitUntil([&] { return notifications.displayed() != 0; }, 1000));
        QVERIFY(notifications.history().isEmpty());
    }

    // What draws windows comes in with the first window, and goes again once the windows have
    // stayed closed a while; the window shown after that works as before.
    void settingsWindowAfterTheViewsWereReleased()
    {
        QVERIFY(!TrayHost::trayOwned());
        const QString sample = QStringLiteral("A sample kept across the release");
        QVERIFY(startQuorvel(
            {sample}, {{QStringLiteral("QUORVEL_VIEW_RELEASE_DELAY_MS"), QStringLiteral("300")}}));
        QVERIFY(waitForLog(TrayPresence::noTrayLine()));
        const auto mapped = [this](const QString& library) {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(quorvel->pid()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library.toUtf8());
        };
        QVERIFY2(!mapped(QStringLiteral("libQt6Quick.so")), "Qt Quick is loaded before any window");
        QVERIFY(!mapped(QStringLiteral("libquorvel-views.so")));

        auto openSettings = [this] {
            const RunResult again = run(QStringLiteral(QUORVEL_INSTALLED_BIN), {}, 20000);
            return again.finished && again.exitCode == 0;
        };
        QVERIFY(openSettings());
        const auto first = settingsWindow();
        QVERIFY2(first, "the settings window did not open");
        QVERIFY(mapped(QStringLiteral("libquorvel-views.so")));
        const QPoint moved = windowGeometry(*first)->topLeft() + QPoint(-120, 40);
        QVERIFY(xdotool({"windowmove", QString::number(*first), QString::number(moved.x()),
                         QString::number(moved.y())})
                    .ok());
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(*first)->topLeft(), moved, 5000);
        QVERIFY(closeLikeTheTitleBar(*first));
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);
        QVERIFY(
            waitForLog(QStringLiteral("🧹 [Window] Released the views of the closed windows")));

        // Built afresh from the same model and store: where it was left, with what it showed,
        // named for assistive tools, and closed by Done as before.
        QVERIFY(openSettings());
        const auto second = settingsWindow();
        QVERIFY2(second, "no settings window after the release");
        QCOMPARE(mappedWindows(), QStringList{"Quorvel — Settings"});
        QCOMPARE(windowGeometry(*second)->size(), QSize(480, 580));
        QTRY_COMPARE_WITH_TIMEOUT(windowGeometry(*second)->topLeft(), moved, 5000);
        QCOMPARE(atspi::waitFor(quorvel->pid(), QStringLiteral("Writing sample 1")).text(), sample);
        QVERIFY(
            atspi::waitFor(quorvel->pid(), QStringLiteral("Done"), QStringLiteral("push button"))
                .doAction());
        QTRY_VERIFY_WITH_TIMEOUT(mappedWindows().isEmpty(), 5000);
    }

    // The token behind a locked keyring that the user unlocks a few seconds after
    // `quorvel --settings` opened its window: the keyring's late answer leaves the window
    // its task bar entry.
    void settingsKeepsItsEntryWhenTheKeyringAnswersLate()
    {
        QVERIFY2(!keyringPassword().isEmpty(), "the session keeps no keyring password for tests");
        const QString account = QLatin1String(StorageManager::credentialAccount);
        BlockingKeyring().write(account, token);
        QVERIFY2(BlockingKeyring().read(account).value == token, "the keyring holds no token");
        QVERIFY(lockDefaultCollection());
        const auto unlocked = qScopeGuard([] { QVERIFY(ensureUnlocked()); });
        quorvel = std::make_unique<ChildProcess>();
        QVERIFY(quorvel->start(QStringLiteral(QUORVEL_INSTALLED_BIN), {"--settings"},
                               {{QStringLiteral("XDG_CONFIG_HOME"), config->path()}}));
        const auto window = settingsWindow(20000);
        QVERIFY2(window, "the settings window did not open");
        QVERIFY(waitForWindow(QStringLiteral("^gcr-prompter$"), 20000));
        QVERIFY(!netWmState(*window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));

        QVERIFY(answerUnlockPrompt(true));
        // The field shows the token once the keyring has answered; the program's main thread
        // answers this only after what it did on that answer.
        const atspi::Element field = atspi::waitFor(quorvel->pid(), QStringLiteral("API token"));
        QVERIFY(field);
        QTRY_COMPARE_WITH_TIMEOUT(field.text().size(), token.size(), 20000);
        // What the program asked of the window manager by then, it has done before this.
        QVERIFY(addWindowState(*window, "_NET_WM_STATE_ABOVE"));
        QTRY_VERIFY_WITH_TIMEOUT(
            netWmState(*window).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), 5000);
        QVERIFY(!netWmState(*window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QCOMPARE(mappedWindows(), QStringList{"Quorvel — Settings"});
        QVERIFY(!screenshot(QStringLiteral("settings-after-unlock"), *window).isEmpty());
    }

    // A version server that trickles its reply a byte at a time would keep "Checking..." for
    // as long as it likes: the check ends at its bound and the button comes back.
    void checkAgainstATricklingServerEnds()
    {
        QVERIFY(!TrayHost::trayOwned());
        QDir().mkpath(config->filePath(QStringLiteral("quorvel")));
        QSettings(confPath(), QSettings::IniFormat)
            .setValue(QLatin1String(StorageManager::lastVersionCheckKey),
                      QDateTime::currentDateTimeUtc().addSecs(-60)); // no check at launch
        server.route("/v1/version", HttpScript()
                                        .head(200, "application/json", HttpScript::Body::UntilClose)
                                        .trickle(release(QStringLiteral("99.0")), 100));
        QVERIFY(startQuorvel(
            {}, {{QStringLiteral("QUORVEL_VERSION_CHECK_TIMEOUT_MS"), QStringLiteral("3000")}}));
        const RunResult open = run(QStringLiteral(QUORVEL_INSTALLED_BIN), {"--settings"}, 20000);
        QVERIFY(open.ok());
        QVERIFY(settingsWindow());

        const int before = server.requestCount();
        const atspi::Element button = atspi::waitFor(
            quorvel->pid(), QStringLiteral("Check for Updates"), QStringLiteral("push button"));
        QVERIFY(button);
        QVERIFY(button.doAction());
        const atspi::Element checking = atspi::waitFor(
            quorvel->pid(), QStringLiteral("Checking..."), QStringLiteral("push button"));
        QVERIFY(checking);
        // A screen reader hears it as the button it is now: one that does nothing.
        QVERIFY(!checking.isEnabled() && !checking.isSensitive());
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), before + 1, 5000);

        QVERIFY(waitForLog(
            QStringLiteral(
                "Version check error: The version server did not finish its reply within "
                "3 seconds"),
            15000));
        QVERIFY2(atspi::waitFor(quorvel->pid(), QStringLiteral("Check for Updates"),
                                QStringLiteral("push button")),
                 "the button did not come back");
        QVERIFY(!quorvel->output().contains("Update available"));
    }

    void updateFromTheMenu()
    {
        QVERIFY(tray.start());
        // Checked a minute ago: no check of its own at launch.
        QDir().mkpath(config->filePath(QStringLiteral("quorvel")));
        QSettings(confPath(), QSettings::IniFormat)
            .setValue(QLatin1String(StorageManager::lastVersionCheckKey),
                      QDateTime::currentDateTimeUtc().addSecs(-60));
        QVERIFY(startQuorvel());
        server.route("/v1/version", HttpScript().whole(200, release(QStringLiteral("99.0"))));
        const int before = server.requestCount();
        QVERIFY(choose(QStringLiteral("Check for Updates…")));

        const auto alert = waitForWindow(QStringLiteral("^Quorvel$"), 10000, quorvel->pid());
        QVERIFY2(alert, "no update alert");
        QCOMPARE(server.requestCount(), before + 1);
        QVERIFY(!server.requests().last().hasHeader("Authorization"));
        const atspi::Element download = atspi::waitFor(quorvel->pid(), QStringLiteral("Download"),
                                                       QStringLiteral("push button"));
        QVERIFY(download);
        QVERIFY(
            atspi::waitFor(quorvel->pid(), QStringLiteral("Later"), QStringLiteral("push button")));
        QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Skip This Version"),
                               QStringLiteral("push button")));
        QVERIFY(!screenshot(QStringLiteral("update-alert"), *alert).isEmpty());
        QVERIFY(download.doAction());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(openedPath()), 5000);
        QFile opened(openedPath());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), QByteArray("https://quorvel.app/download/99.0\n"));

        // The menu now offers the download, and opens it without asking the server.
        QVERIFY(choose(QStringLiteral("Update Available!"), QStringLiteral("tray-menu-update")));
        QTRY_COMPARE_WITH_TIMEOUT(
            QFile(openedPath()).size(),
            qint64(2 * QByteArray("https://quorvel.app/download/99.0\n").size()), 5000);
        QCOMPARE(server.requestCount(), before + 1);

        // The settings window shows the release.
        QVERIFY(choose(QStringLiteral("Settings…")));
        const auto window = settingsWindow();
        QVERIFY(window);
        QVERIFY(atspi::waitFor(quorvel->pid(), QStringLiteral("Update Available: v99.0")));
        QVERIFY(!screenshot(QStringLiteral("settings-window-update"), *window).isEmpty());
    }
};

QTEST_MAIN(TestSettingsEndToEnd)
#include "tst_settings_e2e.moc"
