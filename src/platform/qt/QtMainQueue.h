// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/MainQueue.h"

#include <QObject>

namespace platform {

// The main queue on Qt's event loop.
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue();
    void async(std::function<void()> fn) override;
    void after(double seconds, std::function<void()> fn) override;
    void sleep(double seconds) override;

private:
    QObject m_context; // lives on the main thread; posted calls run in its thread
};

} // namespace platform
