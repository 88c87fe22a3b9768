// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/LinuxPlatform.h"

#include "platform/atspi/AtspiAccessibility.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/GnomeKeybindings.h"
#include "platform/http/CurlHttpTransport.h"
#include "platform/keyring/SecretCredentialStore.h"
#include "platform/qt/QtAlert.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/tray/LinuxTrayHost.h"
#include "platform/x11/X11KeyboardTap.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11TaskbarEntries.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynth.h"

namespace platform {

struct LinuxPlatform::Backends {
    QtMainQueue mainQueue;
    X11Workspace workspace;
    AtspiAccessibility accessibility;
    X11KeyboardTap keyboardTap;
    XTestKeySynth keySynth;
    X11Pasteboard pasteboard;
    SecretCredentialStore credentials{mainQueue};
    CurlHttpTransport http;
    LinuxTrayHost trayHost;
    QtAlert alert;
    X11TaskbarEntries taskbar;
    DesktopNotifications notifications;
    GnomeKeybindings desktopKeybindings;
};

LinuxPlatform::LinuxPlatform() : m_backends(std::make_unique<Backends>())
{
    Backends& b = *m_backends;
    m_platform = {.mainQueue = &b.mainQueue,
                  .workspace = &b.workspace,
                  .accessibility = &b.accessibility,
                  .keyboardTap = &b.keyboardTap,
                  .keySynth = &b.keySynth,
                  .pasteboard = &b.pasteboard,
                  .credentials = &b.credentials,
                  .http = &b.http,
                  .trayHost = &b.trayHost,
                  .alert = &b.alert,
                  .taskbar = &b.taskbar,
                  .notifications = &b.notifications,
                  .desktopKeybindings = &b.desktopKeybindings};
}

LinuxPlatform::~LinuxPlatform() = default;

} // namespace platform
