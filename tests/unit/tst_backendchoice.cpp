// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Which backends a session gets, from what it offers: X11, KWin with and without the portal,
// sway, and compositors that lack the clipboard or the keys.

#include "session/BackendChoice.h"

#include <QtTest>

using platform::BackendChoice;
using platform::SessionFacts;

Q_DECLARE_METATYPE(platform::SessionFacts)
Q_DECLARE_METATYPE(BackendChoice::Session)
Q_DECLARE_METATYPE(BackendChoice::Shortcut)
Q_DECLARE_METATYPE(BackendChoice::Clipboard)
Q_DECLARE_METATYPE(BackendChoice::Keys)
Q_DECLARE_METATYPE(BackendChoice::Windows)

namespace {

const QStringList kwinGlobals{QStringLiteral("wl_seat"), QStringLiteral("xdg_wm_base"),
                              QStringLiteral("zwlr_data_control_manager_v1")};

SessionFacts kwin527()
{
    SessionFacts f;
    f.waylandCompositor = true;
    f.waylandGlobals = kwinGlobals + QStringList{QStringLiteral("org_kde_kwin_fake_input")};
    f.globalShortcutsPortal = 1;
    f.remoteDesktopPortal = 1;
    f.kglobalaccel = true;
    f.kwin = true;
    f.currentDesktop = QStringLiteral("KDE");
    return f;
}

SessionFacts sway17()
{
    SessionFacts f;
    f.waylandCompositor = true;
    f.waylandGlobals = {QStringLiteral("wl_seat"), QStringLiteral("zwlr_data_control_manager_v1"),
                        QStringLiteral("zwp_virtual_keyboard_manager_v1")};
    f.swayIpc = true;
    f.currentDesktop = QStringLiteral("sway");
    return f;
}

SessionFacts gnome(int globalShortcutsPortal)
{
    SessionFacts f;
    f.waylandCompositor = true;
    f.x11Display = true; // Xwayland
    f.waylandGlobals = {QStringLiteral("wl_seat"), QStringLiteral("xdg_wm_base")};
    f.remoteDesktopPortal = 2;
    f.globalShortcutsPortal = globalShortcutsPortal;
    f.currentDesktop = QStringLiteral("ubuntu:GNOME");
    return f;
}

QString roadName(BackendChoice::Shortcut road)
{
    switch (road) {
    case BackendChoice::Shortcut::X11KeyGrab:
        return QStringLiteral("X11KeyGrab");
    case BackendChoice::Shortcut::Portal:
        return QStringLiteral("Portal");
    case BackendChoice::Shortcut::KGlobalAccel:
        return QStringLiteral("KGlobalAccel");
    case BackendChoice::Shortcut::BoundCommand:
        return QStringLiteral("BoundCommand");
    }
    return {};
}

} // namespace

class tst_BackendChoice : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<SessionFacts>("facts");
        QTest::addColumn<BackendChoice::Session>("session");
        QTest::addColumn<BackendChoice::Shortcut>("shortcut");
        // The roads after the first, should it not bind.
        QTest::addColumn<QStringList>("fallbacks");
        QTest::addColumn<BackendChoice::Clipboard>("clipboard");
        QTest::addColumn<BackendChoice::Keys>("keys");
        QTest::addColumn<BackendChoice::Windows>("windows");
        QTest::addColumn<bool>("roads");
        QTest::addColumn<QString>("noticeSays"); // empty: no notice
        QTest::addColumn<QString>("hintSays");   // empty: no hint
        using C = BackendChoice;
        using Roads = QStringList;
        const Roads kdeRoads{"KGlobalAccel", "BoundCommand"};
        const Roads boundCommand{"BoundCommand"};

        SessionFacts x11;
        x11.x11Display = true;
        x11.currentDesktop = QStringLiteral("XFCE");
        // A portal on the bus does not make an X11 session a Wayland one.
        x11.globalShortcutsPortal = 1;
        QTest::newRow("X11 session")
            << x11 << C::Session::X11 << C::Shortcut::X11KeyGrab << Roads() << C::Clipboard::X11
            << C::Keys::XTest << C::Windows::X11 << true << QString() << QString();

        QTest::newRow("KWin 5.27 with the portal")
            << kwin527() << C::Session::Wayland << C::Shortcut::Portal << kdeRoads
            << C::Clipboard::WlrDataControl << C::Keys::FakeInput << C::Windows::KWin << true
            << QString() << QStringLiteral("keyboard settings");

        SessionFacts noPortal = kwin527();
        noPortal.globalShortcutsPortal = 0;
        noPortal.remoteDesktopPortal = 0;
        QTest::newRow("KWin without the portal")
            << noPortal << C::Session::Wayland << C::Shortcut::KGlobalAccel << boundCommand
            << C::Clipboard::WlrDataControl << C::Keys::FakeInput << C::Windows::KWin << true
            << QString() << QStringLiteral("keyboard settings");

        SessionFacts notGranted = kwin527();
        notGranted.waylandGlobals = kwinGlobals; // the desktop file does not name fake input
        QTest::newRow("KWin, fake input not granted: keys through the portal")
            << notGranted << C::Session::Wayland << C::Shortcut::Portal << kdeRoads
            << C::Clipboard::WlrDataControl << C::Keys::RemoteDesktopPortal << C::Windows::KWin
            << true << QString() << QStringLiteral("keyboard settings");

        SessionFacts kwin65 = kwin527();
        kwin65.waylandGlobals.replace(
            kwin65.waylandGlobals.indexOf(QStringLiteral("zwlr_data_control_manager_v1")),
            QStringLiteral("ext_data_control_manager_v1"));
        QTest::newRow("KWin 6.5: the ext clipboard protocol")
            << kwin65 << C::Session::Wayland << C::Shortcut::Portal << kdeRoads
            << C::Clipboard::ExtDataControl << C::Keys::FakeInput << C::Windows::KWin << true
            << QString() << QStringLiteral("keyboard settings");

        SessionFacts both = sway17();
        both.waylandGlobals << QStringLiteral("ext_data_control_manager_v1");
        QTest::newRow("both clipboard protocols: ext first")
            << both << C::Session::Wayland << C::Shortcut::BoundCommand << Roads()
            << C::Clipboard::ExtDataControl << C::Keys::VirtualKeyboard << C::Windows::Sway << true
            << QString() << QStringLiteral("bindsym Ctrl+Alt+h exec quorvel --rewrite");

        QTest::newRow("sway 1.7") << sway17() << C::Session::Wayland << C::Shortcut::BoundCommand
                                  << Roads() << C::Clipboard::WlrDataControl
                                  << C::Keys::VirtualKeyboard << C::Windows::Sway << true
                                  << QString()
                                  << QStringLiteral("bindsym Ctrl+Alt+h exec quorvel --rewrite");

        QTest::newRow("GNOME 43: no data-control, no shortcut portal")
            << gnome(0) << C::Session::Wayland << C::Shortcut::BoundCommand << Roads()
            << C::Clipboard::FocusedOnly << C::Keys::None << C::Windows::Accessibility << false
            << QStringLiteral("clipboard in the background") << QStringLiteral("Custom Shortcuts");

        // Also GNOME 43 with KDE's portal backend installed: the portal is advertised, and
        // does not bind.
        QTest::newRow("GNOME with the portal: the bound command should it not bind")
            << gnome(1) << C::Session::Wayland << C::Shortcut::Portal << boundCommand
            << C::Clipboard::FocusedOnly << C::Keys::None << C::Windows::Accessibility << false
            << QStringLiteral("clipboard in the background") << QStringLiteral("Custom Shortcuts");

        SessionFacts swayWithKdePortal = sway17();
        swayWithKdePortal.globalShortcutsPortal = 1;
        QTest::newRow("sway with KDE's portal backend installed")
            << swayWithKdePortal << C::Session::Wayland << C::Shortcut::Portal << boundCommand
            << C::Clipboard::WlrDataControl << C::Keys::VirtualKeyboard << C::Windows::Sway << true
            << QString() << QStringLiteral("bindsym Ctrl+Alt+h exec quorvel --rewrite");

        SessionFacts noKeys = sway17();
        noKeys.swayIpc = false;
        noKeys.currentDesktop = QStringLiteral("labwc:wlroots");
        noKeys.waylandGlobals.removeAll(QStringLiteral("zwp_virtual_keyboard_manager_v1"));
        QTest::newRow("a clipboard but no way to send keys")
            << noKeys << C::Session::Wayland << C::Shortcut::BoundCommand << Roads()
            << C::Clipboard::WlrDataControl << C::Keys::None << C::Windows::Accessibility << false
            << QStringLiteral("Ctrl+C and Ctrl+V") << QStringLiteral("keyboard settings");
    }

    // The line or the steps Settings shows for the keys chosen, in each desktop's notation.
    void hintsFollowTheKeys_data()
    {
        QTest::addColumn<int>("desktop");
        QTest::addColumn<QString>("says");
        QTest::newRow("sway") << int(BackendChoice::CommandDesktop::Sway)
                              << "bindsym Shift+Mod4+k exec quorvel --rewrite";
        QTest::newRow("GNOME") << int(BackendChoice::CommandDesktop::Gnome)
                               << "add one for Meta+Shift+K with the command: quorvel --rewrite";
        QTest::newRow("another desktop") << int(BackendChoice::CommandDesktop::Other)
                                         << "Bind Meta+Shift+K to the command quorvel --rewrite";
    }
    void hintsFollowTheKeys()
    {
        QFETCH(int, desktop);
        QFETCH(QString, says);
        const QKeyCombination keys(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_K);
        const auto kind = BackendChoice::CommandDesktop(desktop);
        QVERIFY2(platform::boundCommandHint(kind, keys).contains(says),
                 qPrintable(platform::boundCommandHint(kind, keys)));
        QVERIFY(platform::boundCommandLogLine(kind, keys).contains(says));
    }

    void choice()
    {
        QFETCH(SessionFacts, facts);
        const BackendChoice c = platform::chooseBackends(facts);
        QTEST(c.session, "session");
        QTEST(c.shortcut, "shortcut");
        QStringList fallbacks;
        for (const BackendChoice::Shortcut road : c.shortcutFallbacks)
            fallbacks << roadName(road);
        QTEST(fallbacks, "fallbacks");
        QTEST(c.clipboard, "clipboard");
        QTEST(c.keys, "keys");
        QTEST(c.windows, "windows");
        QTEST(c.clipboardRoads(), "roads");
        QFETCH(QString, noticeSays);
        QFETCH(QString, hintSays);
        QCOMPARE(c.roadsOffNotice.isEmpty(), noticeSays.isEmpty());
        QVERIFY2(c.roadsOffNotice.contains(noticeSays), qPrintable(c.roadsOffNotice));
        QCOMPARE(c.shortcutHint.isEmpty(), hintSays.isEmpty());
        QVERIFY2(c.shortcutHint.contains(hintSays), qPrintable(c.shortcutHint));
    }
};

QTEST_GUILESS_MAIN(tst_BackendChoice)
#include "tst_backendchoice.moc"
