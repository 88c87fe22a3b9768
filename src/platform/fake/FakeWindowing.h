// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// In-memory stand-ins for the alert and the task bar entries.

#include "platform/Alert.h"
#include "platform/TaskbarEntries.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace platform {

// Answers every alert with a scripted button, without showing anything.
class FakeAlert final : public Alert {
public:
    QList<AlertRequest> shown;
    int answer = -1;
    // Runs while the alert is "open", before it answers: lets a test look at the state then.
    std::function<int(const AlertRequest&)> onShow;

    int runModal(const AlertRequest& request) override
    {
        shown.append(request);
        return onShow ? onShow(request) : answer;
    }
};

class FakeTaskbarEntries final : public TaskbarEntries {
public:
    struct Call {
        QPointer<QWindow> window;
        bool listed;
    };
    QList<Call> calls;
    QHash<QWindow*, bool> listed; // the latest setting per window

    void setListed(QWindow& window, bool isListed) override
    {
        calls.append({&window, isListed});
        listed.insert(&window, isListed);
    }
};

} // namespace platform
