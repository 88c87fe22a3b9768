// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Synthetic Ctrl+C and Ctrl+V through XTest into a real program of the private desktop
// session, with the shortcut's keys still held or released.

#include "platform/KeyboardTap.h"
#include "platform/x11/X11KeyboardTap.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/XTestKeySynth.h"
#include "support/Desktop.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QTest>

// Xlib last: its macros clash with Qt's headers.
#include <X11/keysym.h>

using namespace platform;

namespace {

constexpr int kTimeoutMs = 10000;

} // namespace

class tst_XTestKeySynth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void copyChordCopiesSelection_data();
    void copyChordCopiesSelection();
    void pasteChordPastesClipboard();

private:
    testsupport::KeyboardProbe m_keyboard;
};

void tst_XTestKeySynth::initTestCase()
{
    REQUIRE_DESKTOP_SESSION();
    QVERIFY(m_keyboard.display());
}

void tst_XTestKeySynth::copyChordCopiesSelection_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("nothing held") << QString();
    QTest::newRow("shortcut modifiers still held") << "ctrl+alt";
    QTest::newRow("shortcut still down, keyboard grabbed") << "ctrl+alt+h";
}

void tst_XTestKeySynth::copyChordCopiesSelection()
{
    REQUIRE_DESKTOP_SESSION();
    QFETCH(QString, held);

    // Only an image on the clipboard before: no text to mistake for the copy.
    auto image =
        testsupport::serveClipboard(testsupport::pngBytes(4, false), QStringLiteral("image/png"));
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
    QCOMPARE(testsupport::pollCopiedText(pasteboard, before, kTimeoutMs),
             QStringLiteral("copy me"));
    // Released, not pressed again.
    QVERIFY(!m_keyboard.isKeyDown(XK_Control_L));
    QVERIFY(!m_keyboard.isKeyDown(XK_Alt_L));
}

void tst_XTestKeySynth::pasteChordPastesClipboard()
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

QTEST_MAIN(tst_XTestKeySynth)
#include "tst_xtest_keysynth.moc"
