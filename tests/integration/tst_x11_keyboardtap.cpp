// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Ctrl+Alt+H grab against the X server of the private desktop session: swallowed with
// any lock key, other keys passed on, auto-repeat, and a combination another program holds.

#include "platform/KeyboardTap.h"
#include "platform/x11/X11KeyboardTap.h"
#include "support/Desktop.h"
#include "support/KeyWitness.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QTest>

// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace platform;
using testsupport::ChildProcess;
using testsupport::KeyWitness;

namespace {

constexpr int kTimeoutMs = 10000;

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

} // namespace

class tst_X11KeyboardTap : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void shortcutIsSwallowed_data();
    void shortcutIsSwallowed();
    void otherCombinationsPassThrough_data();
    void otherCombinationsPassThrough();
    void heldShortcutRepeats();
    void grabTakenByAnotherProgram_data();
    void grabTakenByAnotherProgram();
    void shortcutMovesToOtherKeys();

private:
    int keycodeOf(KeySym keysym) { return m_keyboard.keycodeOf(keysym); }

    testsupport::KeyboardProbe m_keyboard;
};

void tst_X11KeyboardTap::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
    QVERIFY(m_keyboard.display());
}

void tst_X11KeyboardTap::shortcutIsSwallowed_data()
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

void tst_X11KeyboardTap::shortcutIsSwallowed()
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
            ::moveNumLock(m_keyboard.display(), Mod3MapIndex, Mod2MapIndex);
    });
    if (moveNumLock) {
        QVERIFY(::moveNumLock(m_keyboard.display(), Mod2MapIndex, Mod3MapIndex));
        QTRY_VERIFY_WITH_TIMEOUT(isGrabbedElsewhere(m_keyboard.display(), keycodeOf(XK_h),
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
    QCOMPARE(events.front().key, int(Qt::Key_H));
    QCOMPARE(events.front().flags, flags);

    unlock.dismiss();
    for (const QString& lock : std::as_const(locks))
        QVERIFY(testsupport::key(lock));
    QVERIFY(witness.drain(keycodeOf(XK_x)));
    QCOMPARE(witness.pressesOf(keycodeOf(XK_h)), 0);
    QCOMPARE(events.size(), 1);
}

void tst_X11KeyboardTap::otherCombinationsPassThrough_data()
{
    QTest::addColumn<QString>("combination");
    QTest::newRow("with shift") << "ctrl+alt+shift+h";
    QTest::newRow("with super") << "ctrl+alt+super+h";
    QTest::newRow("control alone") << "ctrl+h";
    QTest::newRow("alt alone") << "alt+h";
    QTest::newRow("h alone") << "h";
}

void tst_X11KeyboardTap::otherCombinationsPassThrough()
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

void tst_X11KeyboardTap::heldShortcutRepeats()
{
    REQUIRE_DESKTOP_SESSION();
    KeyWitness witness;
    QVERIFY(witness.start());
    X11KeyboardTap tap;
    int calls = 0;
    QVERIFY(tap.start([&](const KeyEvent& event) {
        if (event.key == Qt::Key_H)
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

void tst_X11KeyboardTap::grabTakenByAnotherProgram_data()
{
    QTest::addColumn<QList<uint>>("taken");
    QTest::addColumn<bool>("started");
    // Xvfb's keymap carries Num Lock on Mod2.
    const uint base = ControlMask | Mod1Mask;
    QTest::newRow("every combination taken")
        << QList<uint>{base, base | LockMask, base | Mod2Mask, base | LockMask | Mod2Mask} << false;
    // The keys as the user presses them reach the other program: not ours.
    QTest::newRow("only the plain one taken") << QList<uint>{base} << false;
    QTest::newRow("only a Caps Lock variant taken") << QList<uint>{base | LockMask} << true;
}

void tst_X11KeyboardTap::grabTakenByAnotherProgram()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QList<uint>, taken);
    QFETCH(bool, started);

    testsupport::KeyboardProbe other;
    QVERIFY(other.display());
    const Window root = DefaultRootWindow(other.display());
    for (const uint modifiers : std::as_const(taken))
        XGrabKey(other.display(), keycodeOf(XK_h), modifiers, root, False, GrabModeAsync,
                 GrabModeAsync);
    XSync(other.display(), False);

    X11KeyboardTap tap;
    int statusChanges = 0;
    tap.setStatusHandler([&] { ++statusChanges; });
    QCOMPARE(tap.start([](const KeyEvent&) { return true; }), started);
    QCOMPARE(tap.status().state,
             started ? ShortcutStatus::State::Bound : ShortcutStatus::State::Taken);
    QCOMPARE(statusChanges, 1);
    if (started)
        return;
    // Other keys, which nobody holds, are taken at once.
    tap.setShortcut(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_J));
    QCOMPARE(tap.status().state, ShortcutStatus::State::Bound);
    QVERIFY(isGrabbedElsewhere(other.display(), keycodeOf(XK_j), ControlMask | Mod1Mask));
}

// Other keys chosen: the old grab goes (its presses reach the focused program), the new one
// is swallowed with its own modifiers; while suspended nothing is grabbed.
void tst_X11KeyboardTap::shortcutMovesToOtherKeys()
{
    REQUIRE_DESKTOP_SESSION();
    KeyWitness witness;
    QVERIFY(witness.start());
    X11KeyboardTap tap;
    QList<KeyEvent> events;
    QVERIFY(tap.start([&](const KeyEvent& event) {
        events.append(event);
        return true;
    }));
    tap.setShortcut(QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_K));
    QVERIFY(testsupport::key("ctrl+alt+h"));
    QTRY_COMPARE_WITH_TIMEOUT(witness.pressesOf(keycodeOf(XK_h)), 1, kTimeoutMs);
    QVERIFY(testsupport::key("super+shift+k"));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, kTimeoutMs);
    QCOMPARE(events.front().key, int(Qt::Key_K));
    QCOMPARE(events.front().flags, keys::FlagCommand | keys::FlagShift);
    QVERIFY(witness.drain(keycodeOf(XK_x)));
    QCOMPARE(witness.pressesOf(keycodeOf(XK_k)), 0);

    tap.setSuspended(true);
    QVERIFY(testsupport::key("super+shift+k"));
    QTRY_COMPARE_WITH_TIMEOUT(witness.pressesOf(keycodeOf(XK_k)), 1, kTimeoutMs);
    tap.setSuspended(false);
    QVERIFY(testsupport::key("super+shift+k"));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 2, kTimeoutMs);
    QCOMPARE(tap.status().state, ShortcutStatus::State::Bound);
}

QTEST_MAIN(tst_X11KeyboardTap)
#include "tst_x11_keyboardtap.moc"
