// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The X11 backends against real programs in the private desktop session: the window
// manager's active window, the Ctrl+Alt+H grab, XTest chords and the CLIPBOARD.

#include "platform/KeyboardTap.h"
#include "platform/linux/X11KeyboardTap.h"
#include "platform/linux/X11Pasteboard.h"
#include "platform/linux/X11Workspace.h"
#include "platform/linux/XTestKeySynth.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <cstdio>

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace platform;
using testsupport::ChildProcess;

namespace {

// MIME type or target -> bytes, in the owner's order.
using Formats = QList<std::pair<QString, QByteArray>>;

constexpr int kTimeoutMs = 10000;

QByteArray pngBytes(int side, bool noise)
{
    QImage image(side, side, QImage::Format_RGB888);
    image.fill(Qt::magenta);
    if (noise) {
        auto* random = QRandomGenerator::global();
        for (int y = 0; y < side; ++y) {
            uchar* line = image.scanLine(y);
            for (int x = 0; x < side * 3; ++x)
                line[x] = uchar(random->bounded(256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Targets that describe a selection rather than hold its contents, as another client sees.
bool isMetaTarget(const QString& target)
{
    static const QStringList meta = {"TARGETS",      "MULTIPLE", "TIMESTAMP",
                                     "SAVE_TARGETS", "DELETE",   "TEXT"};
    return meta.contains(target) || target.startsWith(QLatin1String("application/x-qt-"));
}

// Every content target of the current owner with its bytes, read by another client (xclip).
Formats clipboardContents()
{
    Formats contents;
    for (const QString& target : testsupport::clipboardTargets()) {
        if (isMetaTarget(target))
            continue;
        if (auto bytes = testsupport::clipboardBytes(target))
            contents.append({target, *bytes});
    }
    return contents;
}

// Blocks the main thread as the copy road does: polls the counter and the text without
// returning to the event loop, until a non-empty text shows up or the deadline passes.
QString pollCopiedText(Pasteboard& pasteboard, qint64 before, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QThread::msleep(50);
        if (pasteboard.changeCount() == before)
            continue;
        const auto text = pasteboard.text();
        if (text && !text->isEmpty())
            return *text;
    }
    return QStringLiteral("<nothing>");
}

quint64 frontmostWindow(Workspace& workspace)
{
    const auto app = workspace.frontmostApplication();
    return app ? app->windowId : 0;
}

// A second X client of the test's own, for what the backends must be measured against.
struct Display2 {
    Display* display = XOpenDisplay(nullptr);
    ~Display2()
    {
        if (display)
            XCloseDisplay(display);
    }
    bool isKeyDown(KeySym keysym) const
    {
        char keys[32];
        XQueryKeymap(display, keys);
        const KeyCode keycode = XKeysymToKeycode(display, keysym);
        return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)));
    }
};

int g_probeError = 0;

// Whether another client holds a passive grab of this key and these modifiers: ours then
// fails with BadAccess.
bool isGrabbedElsewhere(Display* display, int keycode, unsigned int modifiers)
{
    g_probeError = 0;
    auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        g_probeError = error->error_code;
        return 0;
    });
    const Window root = DefaultRootWindow(display);
    XGrabKey(display, keycode, modifiers, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (g_probeError == 0)
        XUngrabKey(display, keycode, modifiers, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    return g_probeError == BadAccess;
}

// Puts Num Lock's key on another modifier, as a keymap tool does; true when the server took it.
bool moveNumLock(Display* display, int from, int to)
{
    const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    map = XDeleteModifiermapEntry(map, numLock, from);
    map = XInsertModifiermapEntry(map, numLock, to);
    const int result = XSetModifierMapping(display, map);
    XFreeModifiermap(map);
    XSync(display, False);
    return result == MappingSuccess;
}

// xev prints each key event it gets; a block per event.
class KeyWitness {
public:
    bool start()
    {
        m_name = QStringLiteral("quorvel-key-witness-%1").arg(QCoreApplication::applicationPid());
        if (!m_process.start(QStringLiteral("xev"),
                             {QStringLiteral("-event"), QStringLiteral("keyboard"),
                              QStringLiteral("-name"), m_name}))
            return false;
        // xev sets no _NET_WM_PID: found by its unique name.
        const auto window =
            testsupport::waitForWindow(QLatin1Char('^') + m_name + QLatin1Char('$'), kTimeoutMs);
        return window && testsupport::activateWindow(*window);
    }
    // Key presses of one keycode seen so far.
    int pressesOf(int keycode) const
    {
        const QString needle = QStringLiteral("keycode %1 ").arg(keycode);
        int count = 0;
        for (const QString& block : QString::fromUtf8(m_process.standardOutput()).split("\n\n")) {
            if (block.trimmed().startsWith(QLatin1String("KeyPress")) && block.contains(needle))
                ++count;
        }
        return count;
    }
    // Presses x and waits until xev reports it: everything sent before has been delivered.
    bool drain(int xKeycode)
    {
        const int before = pressesOf(xKeycode);
        return testsupport::key(QStringLiteral("x")) &&
               QTest::qWaitFor([&] { return pressesOf(xKeycode) > before; }, kTimeoutMs);
    }

private:
    ChildProcess m_process;
    QString m_name;
};

// Another program owning CLIPBOARD with several formats: this executable started again with
// --serve-clipboard (a Qt owner, as a Qt application would be).
std::unique_ptr<ChildProcess> startClipboardProgram(const Formats& formats, QTemporaryDir& dir,
                                                    const QString& stalled = QString())
{
    QStringList args = {QStringLiteral("--serve-clipboard")};
    int index = 0;
    for (const auto& [mime, bytes] : formats) {
        const QString path = dir.filePath(QString::number(index++));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return nullptr;
        args << mime + QLatin1Char('=') + path;
    }
    if (!stalled.isEmpty())
        args << QStringLiteral("--stall=") + stalled;
    auto process = std::make_unique<ChildProcess>();
    if (!process->start(QCoreApplication::applicationFilePath(), args,
                        {{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1")},
                         {QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("0")}}) ||
        !process->waitForOutput(QStringLiteral("owned\n"), kTimeoutMs))
        return nullptr;
    return process;
}

// xclip owning CLIPBOARD with one target read from a file.
std::unique_ptr<ChildProcess> startXclip(const QString& target, const QByteArray& bytes,
                                         QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("xclip-input"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    file.close();
    auto process = std::make_unique<ChildProcess>();
    if (!process->start(QStringLiteral("xclip"),
                        {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                         QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                         QStringLiteral("-i"), path}))
        return nullptr;
    if (!QTest::qWaitFor([&] { return testsupport::clipboardTargets().contains(target); },
                         kTimeoutMs))
        return nullptr;
    return process;
}

} // namespace

class tst_X11Backends : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void frontmostApplication_data();
    void frontmostApplication();
    void noActiveWindowIsNoApplication();
    void activateBringsRecordedWindowBack();
    void openUrlOpensOnlyWebAddresses_data();
    void openUrlOpensOnlyWebAddresses();

    void shortcutIsSwallowed_data();
    void shortcutIsSwallowed();
    void otherCombinationsPassThrough_data();
    void otherCombinationsPassThrough();
    void heldShortcutRepeats();
    void grabTakenByAnotherProgram_data();
    void grabTakenByAnotherProgram();

    void copyChordCopiesSelection_data();
    void copyChordCopiesSelection();
    void pasteChordPastesClipboard();

    void textOfAnotherOwner_data();
    void textOfAnotherOwner();
    void changeCountSeesOthersWhileBlocked();
    void changeCountCountsOwnChanges();
    void transientTextCarriesHint_data();
    void transientTextCarriesHint();
    void snapshotRestoreRoundTrip_data();
    void snapshotRestoreRoundTrip();
    void snapshotWithinBudget_data();
    void snapshotWithinBudget();
    void primaryTextIsTheSelection();
    void selectionsOwnedByQtInThisProcess();

private:
    int keycodeOf(KeySym keysym) { return XKeysymToKeycode(m_display.display, keysym); }

    Display2 m_display;
};

void tst_X11Backends::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
    QVERIFY(m_display.display);
}

// ---- Workspace --------------------------------------------------------------

void tst_X11Backends::frontmostApplication_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("wmClass");
    QTest::addColumn<bool>("terminal");
    QTest::newRow("xterm is a terminal") << "xterm"
                                         << "XTerm" << true;
    QTest::newRow("zenity entry is not") << "zenity"
                                         << "Zenity" << false;
    QTest::newRow("Quorvel's own window") << "self" << QString() << false;
    // Tk sets no _NET_WM_PID: the server knows the client's process.
    QTest::newRow("tk window without a pid property") << "tk" << QString() << false;
}

void tst_X11Backends::frontmostApplication()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, program);
    QFETCH(QString, wmClass);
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
    QCOMPARE(app->localizedName, app->wmClass);
    QCOMPARE(app->isTerminal, terminal);
}

void tst_X11Backends::noActiveWindowIsNoApplication()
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

void tst_X11Backends::activateBringsRecordedWindowBack()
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

void tst_X11Backends::openUrlOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QUrl("https://quorvel.example/download/1.2.dmg") << true;
    QTest::newRow("http") << QUrl("http://quorvel.example/download") << true;
    QTest::newRow("a local file") << QUrl("file:///usr/bin/xterm") << false;
    QTest::newRow("another program's scheme") << QUrl("x-scheme-handler:run") << false;
}

void tst_X11Backends::openUrlOpensOnlyWebAddresses()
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

// ---- Keyboard tap -------------------------------------------------------------

void tst_X11Backends::shortcutIsSwallowed_data()
{
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<bool>("moveNumLock");
    QTest::addColumn<quint64>("flags");
    const quint64 base = keys::FlagControl | keys::FlagOption;
    QTest::newRow("plain") << QStringList() << false << base;
    QTest::newRow("caps lock on") << QStringList{"Caps_Lock"} << false
                                  << (base | keys::FlagCapsLock);
    QTest::newRow("num lock on") << QStringList{"Num_Lock"} << false << (base | keys::FlagNumPad);
    QTest::newRow("caps and num lock on") << QStringList{"Caps_Lock", "Num_Lock"} << false
                                          << (base | keys::FlagCapsLock | keys::FlagNumPad);
    // A mapping change after the grab: grabbed afresh for the new Num Lock modifier.
    QTest::newRow("num lock moved to another modifier")
        << QStringList{"Num_Lock"} << true << (base | keys::FlagNumPad);
}

void tst_X11Backends::shortcutIsSwallowed()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QStringList, locks);
    QFETCH(bool, moveNumLock);
    QFETCH(quint64, flags);

    KeyWitness witness;
    QVERIFY(witness.start());
    X11KeyboardTap tap;
    QList<KeyEvent> events;
    QVERIFY(tap.start([&](const KeyEvent& event) {
        events.append(event);
        return true;
    }));
    auto restoreMap = qScopeGuard([&] {
        if (moveNumLock)
            ::moveNumLock(m_display.display, Mod3MapIndex, Mod2MapIndex);
    });
    if (moveNumLock) {
        QVERIFY(::moveNumLock(m_display.display, Mod2MapIndex, Mod3MapIndex));
        QTRY_VERIFY_WITH_TIMEOUT(isGrabbedElsewhere(m_display.display, keycodeOf(XK_h),
                                                    ControlMask | Mod1Mask | Mod3Mask),
                                 kTimeoutMs);
    }

    for (const QString& lock : std::as_const(locks))
        QVERIFY(testsupport::key(lock));
    auto unlock = qScopeGuard([&] {
        for (const QString& lock : std::as_const(locks))
            testsupport::key(lock);
    });

    QVERIFY(testsupport::key("ctrl+alt+h"));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kTimeoutMs);
    QCOMPARE(events.front().keyCode, keys::KeyH);
    QCOMPARE(events.front().flags, flags);

    unlock.dismiss();
    for (const QString& lock : std::as_const(locks))
        QVERIFY(testsupport::key(lock));
    QVERIFY(witness.drain(keycodeOf(XK_x)));
    QCOMPARE(witness.pressesOf(keycodeOf(XK_h)), 0);
    QCOMPARE(events.size(), 1);
}

void tst_X11Backends::otherCombinationsPassThrough_data()
{
    QTest::addColumn<QString>("combination");
    QTest::newRow("with shift") << "ctrl+alt+shift+h";
    QTest::newRow("with super") << "ctrl+alt+super+h";
    QTest::newRow("control alone") << "ctrl+h";
    QTest::newRow("alt alone") << "alt+h";
    QTest::newRow("h alone") << "h";
}

void tst_X11Backends::otherCombinationsPassThrough()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, combination);

    KeyWitness witness;
    QVERIFY(witness.start());
    X11KeyboardTap tap;
    int calls = 0;
    QVERIFY(tap.start([&](const KeyEvent&) {
        ++calls;
        return true;
    }));

    QVERIFY(testsupport::key(combination));
    QTRY_COMPARE_WITH_TIMEOUT(witness.pressesOf(keycodeOf(XK_h)), 1, kTimeoutMs);
    QCOMPARE(calls, 0);
}

void tst_X11Backends::heldShortcutRepeats()
{
    REQUIRE_DESKTOP_SESSION();
    KeyWitness witness;
    QVERIFY(witness.start());
    X11KeyboardTap tap;
    int calls = 0;
    QVERIFY(tap.start([&](const KeyEvent& event) {
        if (event.keyCode == keys::KeyH)
            ++calls;
        return true;
    }));

    auto release = [] { return testsupport::xdotool({"keyup", "ctrl+alt+h"}).ok(); };
    auto releaseOnFailure = qScopeGuard(release);
    QVERIFY(testsupport::xdotool({"keydown", "ctrl+alt+h"}).ok());
    QTRY_VERIFY_WITH_TIMEOUT(calls >= 3, kTimeoutMs);
    releaseOnFailure.dismiss();
    QVERIFY(release());
    QVERIFY(witness.drain(keycodeOf(XK_x)));
    QCOMPARE(witness.pressesOf(keycodeOf(XK_h)), 0);
}

void tst_X11Backends::grabTakenByAnotherProgram_data()
{
    QTest::addColumn<QList<uint>>("taken");
    QTest::addColumn<bool>("started");
    // Xvfb's keymap carries Num Lock on Mod2.
    const uint base = ControlMask | Mod1Mask;
    QTest::newRow("every combination taken")
        << QList<uint>{base, base | LockMask, base | Mod2Mask, base | LockMask | Mod2Mask} << false;
    QTest::newRow("only the plain one taken") << QList<uint>{base} << true;
}

void tst_X11Backends::grabTakenByAnotherProgram()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QList<uint>, taken);
    QFETCH(bool, started);

    Display2 other;
    QVERIFY(other.display);
    const Window root = DefaultRootWindow(other.display);
    for (const uint modifiers : std::as_const(taken))
        XGrabKey(other.display, keycodeOf(XK_h), modifiers, root, False, GrabModeAsync,
                 GrabModeAsync);
    XSync(other.display, False);

    X11KeyboardTap tap;
    QCOMPARE(tap.start([](const KeyEvent&) { return true; }), started);
}

// ---- Synthetic keys -------------------------------------------------------------

void tst_X11Backends::copyChordCopiesSelection_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("nothing held") << QString();
    QTest::newRow("shortcut modifiers still held") << "ctrl+alt";
    QTest::newRow("shortcut still down, keyboard grabbed") << "ctrl+alt+h";
}

void tst_X11Backends::copyChordCopiesSelection()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, held);

    // Only an image on the clipboard before: no text to mistake for the copy.
    QTemporaryDir dir;
    auto image = startXclip(QStringLiteral("image/png"), pngBytes(4, false), dir);
    QVERIFY(image);
    auto target = testsupport::startGtkEntry("copy me"); // all of it selected on focus
    QVERIFY(target);

    X11Pasteboard pasteboard;
    XTestKeySynth synth;
    X11KeyboardTap tap;
    int shortcuts = 0;
    QVERIFY(tap.start([&](const KeyEvent&) {
        ++shortcuts;
        return true;
    }));
    QVERIFY(!pasteboard.text());

    auto release = qScopeGuard([&] {
        if (!held.isEmpty())
            testsupport::xdotool({"keyup", held});
    });
    if (!held.isEmpty()) {
        QVERIFY(testsupport::xdotool({"keydown", held}).ok());
        if (held.endsWith(QLatin1String("+h")))
            QTRY_VERIFY_WITH_TIMEOUT(shortcuts > 0, kTimeoutMs);
    }

    const qint64 before = pasteboard.changeCount();
    pasteboard.clear();
    QVERIFY(synth.postControlChord(keys::KeyC));
    QCOMPARE(pollCopiedText(pasteboard, before, kTimeoutMs), QStringLiteral("copy me"));
    // Released, not pressed again.
    QVERIFY(!m_display.isKeyDown(XK_Control_L));
    QVERIFY(!m_display.isKeyDown(XK_Alt_L));
}

void tst_X11Backends::pasteChordPastesClipboard()
{
    REQUIRE_DESKTOP_SESSION();
    auto target = testsupport::startGtkEntry("replace me");
    QVERIFY(target);
    X11Pasteboard pasteboard;
    XTestKeySynth synth;
    pasteboard.setText(QStringLiteral("pasted text"));
    QVERIFY(synth.postControlChord(keys::KeyV));
    // The entry asks for the clipboard; we answer from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto field = testsupport::focusedAccessibleText(target->pid(), 500);
            return field && field->text == QLatin1String("pasted text");
        }(),
        kTimeoutMs);
    QCOMPARE(target->readFieldText(), QStringLiteral("pasted text"));
}

// ---- Clipboard ----------------------------------------------------------------

void tst_X11Backends::textOfAnotherOwner_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("text");
    const QString words = QStringLiteral("Grüße, 世界 🌍");
    QTest::newRow("UTF8_STRING") << "UTF8_STRING" << words.toUtf8() << true << words;
    QTest::newRow("STRING is Latin-1")
        << "STRING" << QStringLiteral("Grüße").toLatin1() << true << QStringLiteral("Grüße");
    QTest::newRow("image only: no text") << "image/png" << pngBytes(4, false) << false << QString();
}

void tst_X11Backends::textOfAnotherOwner()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, hasText);
    QFETCH(QString, text);

    QTemporaryDir dir;
    auto owner = startXclip(target, bytes, dir);
    QVERIFY(owner);
    X11Pasteboard pasteboard;
    const auto read = pasteboard.text();
    QCOMPARE(read.has_value(), hasText);
    if (hasText)
        QCOMPARE(*read, text);
}

void tst_X11Backends::changeCountSeesOthersWhileBlocked()
{
    REQUIRE_DESKTOP_SESSION();
    X11Pasteboard pasteboard;
    pasteboard.setText(QStringLiteral("before"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("from another program");
    }

    // From here on the main thread does not return to the event loop.
    const qint64 before = pasteboard.changeCount();
    ChildProcess xclip;
    QVERIFY(
        xclip.start(QStringLiteral("xclip"), {"-quiet", "-selection", "clipboard", "-i", path}));
    QCOMPARE(pollCopiedText(pasteboard, before, kTimeoutMs),
             QStringLiteral("from another program"));
    QVERIFY(pasteboard.changeCount() > before);
}

void tst_X11Backends::changeCountCountsOwnChanges()
{
    REQUIRE_DESKTOP_SESSION();
    X11Pasteboard pasteboard;
    qint64 last = pasteboard.changeCount();
    auto grew = [&] {
        const qint64 now = pasteboard.changeCount();
        const bool grown = now > last;
        last = now;
        return grown;
    };
    pasteboard.setText(QStringLiteral("one"));
    QVERIFY(grew());
    pasteboard.setText(QStringLiteral("one"));
    QVERIFY(grew());
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(!grew());
    pasteboard.clear();
    QVERIFY(grew());
    QVERIFY(!pasteboard.text());
    pasteboard.restore(snapshot);
    QVERIFY(grew());
    QCOMPARE(pasteboard.text(), QStringLiteral("one"));
    pasteboard.setText(QStringLiteral("two"), true);
    QVERIFY(grew());
}

void tst_X11Backends::transientTextCarriesHint_data()
{
    QTest::addColumn<bool>("transient");
    QTest::newRow("transient") << true;
    QTest::newRow("lasting") << false;
}

void tst_X11Backends::transientTextCarriesHint()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(bool, transient);
    X11Pasteboard pasteboard;
    const QString text = QStringLiteral("für einen Augenblick");
    pasteboard.setText(text, transient);

    const QStringList targets = testsupport::clipboardTargets();
    QVERIFY2(targets.contains("UTF8_STRING"), qPrintable(targets.join(' ')));
    QCOMPARE(testsupport::clipboardBytes("UTF8_STRING"), text.toUtf8());
    QCOMPARE(testsupport::clipboardBytes("STRING"), text.toLatin1());
    QCOMPARE(targets.contains("x-kde-passwordManagerHint"), transient);
    if (transient)
        QCOMPARE(testsupport::clipboardBytes("x-kde-passwordManagerHint"), QByteArray("secret"));
}

void tst_X11Backends::snapshotRestoreRoundTrip_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<Formats>("formats");
    QTest::newRow("image from xclip") << "xclip" << Formats{{"image/png", pngBytes(8, true)}};
    QTest::newRow("image and text from another program")
        << "program"
        << Formats{{"image/png", pngBytes(8, true)},
                   {"text/plain", QStringLiteral("Grüße 🌍").toUtf8()},
                   {"text/html", QStringLiteral("<b>Grüße</b>").toUtf8()}};
    // Over 256 KiB travels in pieces (INCR), to us and back out.
    QTest::newRow("1 MiB image") << "xclip" << Formats{{"image/png", pngBytes(600, true)}};
}

void tst_X11Backends::snapshotRestoreRoundTrip()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    QFETCH(Formats, formats);

    QTemporaryDir dir;
    auto process = owner == QLatin1String("xclip")
                       ? startXclip(formats.first().first, formats.first().second, dir)
                       : startClipboardProgram(formats, dir);
    QVERIFY(process);
    const Formats expected = clipboardContents();
    for (const auto& format : std::as_const(formats))
        QVERIFY2(expected.contains(format), qPrintable(format.first));

    X11Pasteboard pasteboard;
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(snapshot.complete);
    QCOMPARE(snapshot.formats, expected);

    // Someone else's copy, then the owner goes away: only our restore can bring it back.
    pasteboard.setText(QStringLiteral("in between"));
    process->stop();
    pasteboard.restore(snapshot);
    QCOMPARE(clipboardContents(), expected);
}

void tst_X11Backends::snapshotWithinBudget_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<QString>("stalled");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("a format not answered in time")
        << "program" << Formats{{"text/plain", "quick"}, {"application/x-stalled", "late"}}
        << "application/x-stalled"
        << "UTF8_STRING"
        << "application/x-stalled";
    QTest::newRow("a format over 64 MiB")
        << "xclip" << Formats{{"application/octet-stream", QByteArray(64 * 1024 * 1024 + 1, 'q')}}
        << QString() << QString() << "application/octet-stream";
}

void tst_X11Backends::snapshotWithinBudget()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, owner);
    QFETCH(Formats, formats);
    QFETCH(QString, stalled);
    QFETCH(QString, kept);
    QFETCH(QString, dropped);

    QTemporaryDir dir;
    auto process = owner == QLatin1String("xclip")
                       ? startXclip(formats.first().first, formats.first().second, dir)
                       : startClipboardProgram(formats, dir, stalled);
    QVERIFY(process);

    X11Pasteboard pasteboard;
    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(!snapshot.complete);
    QStringList names;
    for (const auto& format : snapshot.formats)
        names << format.first;
    QVERIFY2(!names.contains(dropped), qPrintable(names.join(' ')));
    if (!kept.isEmpty())
        QVERIFY2(names.contains(kept), qPrintable(names.join(' ')));
}

void tst_X11Backends::primaryTextIsTheSelection()
{
    REQUIRE_DESKTOP_SESSION();
    auto target = testsupport::startGtkEntry("primary words"); // selected on focus
    QVERIFY(target);
    X11Pasteboard pasteboard;
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryText(), QStringLiteral("primary words"),
                              kTimeoutMs);
    QVERIFY(target->selectLastWord());
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard.primaryText(), QStringLiteral("words"), kTimeoutMs);
}

void tst_X11Backends::selectionsOwnedByQtInThisProcess()
{
    REQUIRE_DESKTOP_SESSION();
    // Qt serves them only from the event loop, which the pasteboard's reads do not run.
    X11Pasteboard pasteboard;
    const QString text = QStringLiteral("aus Quorvel selbst");
    QVERIFY(testsupport::setClipboard(
        {{"text/plain", text.toUtf8()}, {"text/html", QByteArray("<i>selbst</i>")}}));
    QCOMPARE(pasteboard.text().value_or("<nothing>"), text);

    const PasteboardSnapshot snapshot = pasteboard.snapshot();
    QVERIFY(snapshot.complete);
    pasteboard.setText(QStringLiteral("in between"));
    pasteboard.restore(snapshot);
    QCOMPARE(testsupport::clipboardBytes("UTF8_STRING"), text.toUtf8());
    QCOMPARE(testsupport::clipboardBytes("text/html"), QByteArray("<i>selbst</i>"));

    QGuiApplication::clipboard()->setText(QStringLiteral("markiert"), QClipboard::Selection);
    QCOMPARE(pasteboard.primaryText().value_or("<nothing>"), QStringLiteral("markiert"));
}

// ---- The clipboard program ------------------------------------------------------

namespace {

// Answers one format only after the requester has given up.
class StallingMimeData : public QMimeData {
public:
    explicit StallingMimeData(QString stalled) : m_stalled(std::move(stalled)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (mimeType == m_stalled)
            QThread::sleep(4); // a fixture: an owner that hangs
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QString m_stalled;
};

int serveClipboard(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString stalled;
    QList<std::pair<QString, QByteArray>> formats;
    for (const QString& arg : app.arguments().mid(2)) {
        if (arg.startsWith(QLatin1String("--stall="))) {
            stalled = arg.mid(8);
            continue;
        }
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        QFile file(arg.mid(equals + 1));
        if (equals < 0 || !file.open(QIODevice::ReadOnly))
            return 2;
        formats.append({arg.left(equals), file.readAll()});
    }
    auto* data = new StallingMimeData(stalled);
    for (const auto& [mime, bytes] : formats)
        data->setData(mime, bytes);
    QGuiApplication::clipboard()->setMimeData(data);
    if (!QTest::qWaitFor([] { return QGuiApplication::clipboard()->ownsClipboard(); }))
        return 3;
    std::fputs("owned\n", stdout);
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--serve-clipboard") == 0)
        return serveClipboard(argc, argv);
    QApplication app(argc, argv);
    tst_X11Backends test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_backends.moc"
