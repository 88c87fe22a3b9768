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
    m_platform.mainQueue = &m_backends->mainQueue;
    m_platform.workspace = &m_backends->workspace;
    m_platform.accessibility = &m_backends->accessibility;
    m_platform.keyboardTap = &m_backends->keyboardTap;
    m_platform.keySynth = &m_backends->keySynth;
    m_platform.pasteboard = &m_backends->pasteboard;
    m_platform.credentials = &m_backends->credentials;
    m_platform.http = &m_backends->http;
    m_platform.trayHost = &m_backends->trayHost;
    m_platform.alert = &m_backends->alert;
    m_platform.taskbar = &m_backends->taskbar;
    m_platform.notifications = &m_backends->notifications;
    m_platform.desktopKeybindings = &m_backends->desktopKeybindings;
}

LinuxPlatform::~LinuxPlatform() = default;

} // namespace platform
