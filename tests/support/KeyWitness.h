// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Desktop.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>

namespace testsupport {

// A program that shows which keys reach it: xev prints each key event it gets, a block per
// event.
class KeyWitness {
public:
    static constexpr int timeoutMs = 10000;

    bool start()
    {
        m_name = QStringLiteral("quorvel-key-witness-%1").arg(QCoreApplication::applicationPid());
        if (!m_process.start(QStringLiteral("xev"),
                             {QStringLiteral("-event"), QStringLiteral("keyboard"),
                              QStringLiteral("-name"), m_name}))
            return false;
        // xev sets no _NET_WM_PID: found by its unique name.
        const auto window =
            testsupport::waitForWindow(QLatin1Char('^') + m_name + QLatin1Char('$'), timeoutMs);
        m_window = window.value_or(0);
        return window && activate();
    }
    bool activate() { return m_window != 0 && testsupport::activateWindow(m_window); }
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
               QTest::qWaitFor([&] { return pressesOf(xKeycode) > before; }, timeoutMs);
    }

private:
    ChildProcess m_process;
    QString m_name;
    quint64 m_window = 0;
};

} // namespace testsupport
