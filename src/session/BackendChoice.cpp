// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/BackendChoice.h"

#include "platform/Shortcut.h"

#include <QCoreApplication>

namespace platform {

namespace {

bool isDesktop(const QString& currentDesktop, const char* name)
{
    // A list such as "ubuntu:GNOME".
    const QStringList names = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return names.contains(QLatin1String(name), Qt::CaseInsensitive);
}

BackendChoice::CommandDesktop commandDesktopFor(const SessionFacts& facts)
{
    if (facts.swayIpc || isDesktop(facts.currentDesktop, "sway"))
        return BackendChoice::CommandDesktop::Sway;
    if (isDesktop(facts.currentDesktop, "GNOME"))
        return BackendChoice::CommandDesktop::Gnome;
    return BackendChoice::CommandDesktop::Other;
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
    choice.commandDesktop = commandDesktopFor(facts);
    choice.shortcutHint = boundCommandLogLine(choice.commandDesktop, shortcut::defaultKeys());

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
        choice.roadsOffNotice = QString::fromUtf8(QT_TRANSLATE_NOOP(
            "BackendChoice",
            "This desktop does not let Quorvel use the clipboard in the background, so it reads "
            "and replaces text only where the program offers it to assistive technologies."));
    else if (choice.keys == BackendChoice::Keys::None)
        choice.roadsOffNotice = QString::fromUtf8(QT_TRANSLATE_NOOP(
            "BackendChoice",
            "This desktop does not let Quorvel send Ctrl+C and Ctrl+V, so it reads and replaces "
            "text only where the program offers it to assistive technologies."));
    return choice;
}

namespace {

// The hint in the user's language (Settings shows it), or as written (the log line).
QString commandHint(BackendChoice::CommandDesktop desktop, QKeyCombination keys, bool translated)
{
    const auto words = [translated](const char* source) {
        return translated ? QCoreApplication::translate("BackendChoice", source)
                          : QString::fromUtf8(source);
    };
    switch (desktop) {
    case BackendChoice::CommandDesktop::Sway:
        return words(QT_TRANSLATE_NOOP("BackendChoice", "Add to ~/.config/sway/config: bindsym "
                                                        "%1 exec quorvel --rewrite"))
            .arg(shortcut::swayBinding(keys));
    case BackendChoice::CommandDesktop::Gnome:
        return words(QT_TRANSLATE_NOOP("BackendChoice",
                                       "In Settings → Keyboard → View and Customise Shortcuts → "
                                       "Custom Shortcuts, add one for %1 with the command: "
                                       "quorvel --rewrite"))
            .arg(translated ? shortcut::nativeText(keys) : shortcut::portableText(keys));
    case BackendChoice::CommandDesktop::Other:
        break;
    }
    return words(QT_TRANSLATE_NOOP("BackendChoice", "Bind %1 to the command quorvel --rewrite in "
                                                    "the desktop's keyboard settings"))
        .arg(translated ? shortcut::nativeText(keys) : shortcut::portableText(keys));
}

} // namespace

QString boundCommandHint(BackendChoice::CommandDesktop desktop, QKeyCombination keys)
{
    return commandHint(desktop, keys, /*translated=*/true);
}

QString boundCommandLogLine(BackendChoice::CommandDesktop desktop, QKeyCombination keys)
{
    QString reason;
    switch (desktop) {
    case BackendChoice::CommandDesktop::Sway:
        reason = QStringLiteral("sway lets no program bind a shortcut itself.");
        break;
    case BackendChoice::CommandDesktop::Gnome:
        reason = QStringLiteral("this GNOME lets no program bind a shortcut itself. “Set up the "
                                "shortcut in GNOME” in Quorvel's settings binds it for you, or:");
        break;
    case BackendChoice::CommandDesktop::Other:
        reason = QStringLiteral("this desktop did not let Quorvel bind %1.")
                     .arg(shortcut::portableText(keys));
        break;
    }
    return QStringLiteral("💡 Quorvel: ") + reason + QLatin1Char(' ') +
           commandHint(desktop, keys, /*translated=*/false);
}

} // namespace platform
