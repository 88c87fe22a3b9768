// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Platform.h"
#include "platform/fake/FakeMainQueue.h"
#include "platform/fake/FakeWindowing.h"
#include "platform/fake/Fakes.h"
#include "util/Log.h"

#include <QStringList>
#include <mutex>

namespace testsupport {

// Every platform facility as an in-memory fake, installed for the lifetime of the object.
struct FakePlatform {
    platform::FakeMainQueue mainQueue;
    platform::FakeWorkspace workspace;
    platform::FakeAccessibility accessibility;
    platform::FakeKeyboardTap keyboardTap;
    platform::FakeKeySynth keySynth;
    platform::FakePasteboard pasteboard;
    platform::FakeCredentialStore credentials;
    platform::FakeTrayHost trayHost;
    platform::FakeAlert alert;
    platform::FakeTaskbarEntries taskbar;
    platform::FakeNotifications notifications;

    FakePlatform()
    {
        m_previous = platform::current();
        platform::Platform p = m_previous;
        p.mainQueue = &mainQueue;
        p.workspace = &workspace;
        p.accessibility = &accessibility;
        p.keyboardTap = &keyboardTap;
        p.keySynth = &keySynth;
        p.pasteboard = &pasteboard;
        p.credentials = &credentials;
        p.trayHost = &trayHost;
        p.alert = &alert;
        p.taskbar = &taskbar;
        p.notifications = &notifications;
        p.desktopKeybindings = nullptr; // a test that wants one installs its own
        platform::install(p);
    }
    ~FakePlatform() { platform::install(m_previous); }

    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

private:
    platform::Platform m_previous;
};

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        util::setLogSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~LogCapture() { util::setLogSink({}); }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace testsupport
