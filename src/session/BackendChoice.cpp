// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/BackendChoice.h"

namespace platform {

namespace {

bool isDesktop(const QString& currentDesktop, const char* name)
{
    // A list such as "ubuntu:GNOME".
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return names.contains(QLatin1String(name), Qt::CaseInsensitive);
}

QString shortcutHintFor(const SessionFacts& facts)
{
    if (facts.swayIpc || isDesktop(facts.currentDesktop, "sway"))
        return QStringLiteral("💡 Quorvel: sway lets no program bind a shortcut itself. Add to "
                              "~/.config/sway/config: bindsym Ctrl+Alt+h exec quorvel --rewrite");
    if (isDesktop(facts.currentDesktop, "GNOME"))
        return QStringLiteral("💡 Quorvel: this GNOME lets no program bind a shortcut itself. In "
                              "Settings → Keyboard → View and Customise Shortcuts → Custom "
                              "Shortcuts, add one for Ctrl+Alt+H with the command: quorvel "
                              "--rewrite");
    return QStringLiteral("💡 Quorvel: this desktop did not let Quorvel bind Ctrl+Alt+H. Bind it "
                          "to the command quorvel --rewrite in the desktop's keyboard settings");
}

} // namespace

BackendChoice chooseBackends(const SessionFacts& facts)
{
    BackendChoice choice;
    if (!facts.waylandCompositor)
        return choice; // X11 throughout

    choice.session = BackendChoice::Session::Wayland;
    const auto has = [&](const char* global) {
        return facts.waylandGlobals.contains(QLatin1String(global));
    };

    QList<BackendChoice::Shortcut> shortcutRoads;
    if (facts.globalShortcutsPortal > 0)
        shortcutRoads << BackendChoice::Shortcut::Portal;
    if (facts.kglobalaccel)
        shortcutRoads << BackendChoice::Shortcut::KGlobalAccel;
    shortcutRoads << BackendChoice::Shortcut::BoundCommand;
    choice.shortcut = shortcutRoads.takeFirst();
    choice.shortcutFallbacks = shortcutRoads;
    choice.shortcutHint = shortcutHintFor(facts);

    if (has("ext_data_control_manager_v1"))
        choice.clipboard = BackendChoice::Clipboard::ExtDataControl;
    else if (has("zwlr_data_control_manager_v1"))
        choice.clipboard = BackendChoice::Clipboard::WlrDataControl;
    else
        choice.clipboard = BackendChoice::Clipboard::FocusedOnly;

    if (has("zwp_virtual_keyboard_manager_v1"))
        choice.keys = BackendChoice::Keys::VirtualKeyboard;
    else if (has("org_kde_kwin_fake_input"))
        choice.keys = BackendChoice::Keys::FakeInput;
    else if (facts.remoteDesktopPortal > 0)
        choice.keys = BackendChoice::Keys::RemoteDesktopPortal;
    else
        choice.keys = BackendChoice::Keys::None;
    // Keys without a clipboard to read them back from and restore would copy over the
    // user's clipboard for nothing: no keys then.
    if (choice.clipboard == BackendChoice::Clipboard::FocusedOnly)
        choice.keys = BackendChoice::Keys::None;

    if (facts.swayIpc)
        choice.windows = BackendChoice::Windows::Sway;
    else if (facts.kwin)
        choice.windows = BackendChoice::Windows::KWin;
    else
        choice.windows = BackendChoice::Windows::Accessibility;

    if (choice.clipboard == BackendChoice::Clipboard::FocusedOnly)
        choice.roadsOffNotice = QStringLiteral(
            "This desktop does not let Quorvel use the clipboard in the background, so it reads "
            "and replaces text only where the program offers it to assistive technologies.");
    else if (choice.keys == BackendChoice::Keys::None)
        choice.roadsOffNotice = QStringLiteral(
            "This desktop does not let Quorvel send Ctrl+C and Ctrl+V, so it reads and replaces "
            "text only where the program offers it to assistive technologies.");
    return choice;
}

} // namespace platform
