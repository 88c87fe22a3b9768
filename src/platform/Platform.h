// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

class MainQueue;
class Workspace;
class Accessibility;
class KeyboardTap;
class KeySynth;
class Pasteboard;
class CredentialStore;
class HttpTransport;
class TrayHost;
class Alert;
class TaskbarEntries;
class Notifications;
class DesktopKeybindings;

// The facilities the subsystems call on. main() installs the session's backends; unit tests
// install fakes. The subsystems never name a backend.
struct Platform {
    MainQueue* mainQueue = nullptr;
    Workspace* workspace = nullptr;
    Accessibility* accessibility = nullptr;
    KeyboardTap* keyboardTap = nullptr;
    KeySynth* keySynth = nullptr;
    Pasteboard* pasteboard = nullptr;
    CredentialStore* credentials = nullptr;
    HttpTransport* http = nullptr;
    TrayHost* trayHost = nullptr;
    Alert* alert = nullptr;
    TaskbarEntries* taskbar = nullptr;
    Notifications* notifications = nullptr;
    // Null where the desktop has no bindings that Quorvel can write for the user.
    DesktopKeybindings* desktopKeybindings = nullptr;
};

Platform& current();
void install(const Platform& platform);

inline MainQueue& mainQueue()
{
    return *current().mainQueue;
}

} // namespace platform
